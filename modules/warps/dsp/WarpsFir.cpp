/*
 * Designs Kaiser-windowed sinc low-pass taps and rearranges a prototype into polyphase rows. Both
 * only fill arrays the caller provides.
 */
#include "modules/warps/dsp/WarpsFir.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fent::warps {
namespace {

constexpr double kBeta = 6.0;  // about 60 dB of stop-band rejection

// Power series in which each term is ((x/2)^k / k!)^2.
double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

}  // namespace

void WarpsDesignLowPass(float* h, int taps, double cutoff, double gain) {
  const double centre = 0.5 * (taps - 1);
  const double norm = BesselI0(kBeta);
  double raw[128];
  double sum = 0.0;
  for (int i = 0; i < taps && i < 128; ++i) {
    const double t = i - centre;
    const double x = 2.0 * std::numbers::pi * cutoff * t;
    // At t = 0 the sinc's limit, 2 * cutoff, stands in for 0/0.
    const double sinc = t == 0.0 ? 2.0 * cutoff : std::sin(x) / (std::numbers::pi * t);
    const double r = t / centre;
    const double window = BesselI0(kBeta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
    raw[i] = sinc * window;
    sum += raw[i];
  }
  // Dividing by the raw sum makes the taps add up to exactly gain.
  for (int i = 0; i < taps && i < 128; ++i) h[i] = static_cast<float>(raw[i] * gain / sum);
}

void WarpsSplitPhases(const float* prototype, float* phases, int factor, int phase_taps) {
  for (int q = 0; q < factor; ++q) {
    // With factor 4 and 12 taps per row, row 1 tap 2 is prototype[9].
    for (int r = 0; r < phase_taps; ++r) phases[q * phase_taps + r] = prototype[factor * r + q];
  }
}

}  // namespace fent::warps
