/*
 * Computes the kit's fixed-point lookup tables once, at static initialization, from closed
 * formulas: filter coefficients, envelope shape and rates, oscillator increments, sine and
 * overdrive curve.
 */
#include "modules/peaks/PeaksTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fent {
namespace {

PeaksTables MakeTables() {
  PeaksTables t{};
  const double pi = std::numbers::pi;
  for (int n = 0; n < 257; ++n) {
    // Index is a note number, 69 giving 440 Hz; top entries hold level at 6000 Hz.
    const double hz = std::min(440.0 * std::exp2((n - 69) / 12.0), 6000.0);
    t.svf_cutoff[n] = static_cast<uint16_t>(std::floor(2.0 * std::sin(pi * hz / 48000.0) * 32767.0));
    // Falls from 65534 at index 0 to about 63 at 256, since n/257 stays below 1.
    t.svf_damping[n] =
        static_cast<uint16_t>(std::floor(65534.0 * (1.0 - std::pow(n / 257.0, 0.25))));
    // Reaches exactly 65535 at index 255; index 256 overshoots and is clamped.
    const double shape = 65535.0 * (1.0 - std::exp(-4.0 * n / 256.0)) /
                         (1.0 - std::exp(-4.0 * 255.0 / 256.0));
    t.envelope_shape[n] = static_cast<uint16_t>(std::min(65535.0, std::floor(shape)));
    const double a = std::pow(4294967296.0 / 24.0, -0.175);
    const double b = std::pow(4294967296.0 / 384000.0, -0.175);
    // Interpolated linearly in the -0.175th power, from 2^32/24 (phase full in 24 samples) to
    // 2^32/384000.
    t.envelope_increments[n] =
        static_cast<uint32_t>(std::trunc(std::pow(a + (b - a) * n / 256.0, -1.0 / 0.175)));
  }
  for (int i = 0; i < 97; ++i) {
    t.oscillator_increments[i] = static_cast<uint32_t>(std::llround(594570139.0 * std::exp2(i / 96.0)));
  }
  for (int i = 0; i < 1025; ++i) {
    t.sine[i] = static_cast<int16_t>(std::trunc(32767.0 * std::sin(2.0 * pi * i / 1024.0)));
    // tanh(5x), stretched by at most 2.45 units so that its ends reach full
    // scale.
    const double x = 5.0 * (i - 512) / 512.0;
    const double plain = 32767.0 * std::tanh(x);
    const double stretch = std::clamp(plain / std::tanh(5.0) - plain, -2.45, 2.45);
    t.overdrive_curve[i] = static_cast<int16_t>(std::lround(plain + stretch));
  }
  // Both ends pinned to exactly full scale, whatever rounding gave.
  t.overdrive_curve[0] = -32767;
  t.overdrive_curve[1024] = 32767;
  return t;
}

}  // namespace

const PeaksTables kPeaksTables = MakeTables();

}  // namespace fent
