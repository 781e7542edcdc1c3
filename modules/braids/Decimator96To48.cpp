#include "modules/braids/Decimator96To48.h"

#include <cmath>

namespace fent {

namespace {

// Modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double z) {
  double sum = 0.0, term = 1.0;
  for (int k = 0; k <= 24; ++k) {
    if (k > 0) term *= (z / 2.0) / k;
    sum += term * term;
  }
  return sum;
}

}  // namespace

void Decimator96To48::Init() {
  constexpr double kPi = 3.14159265358979323846;
  double c[16];
  double total = 0.0;
  for (int i = 0; i < 16; ++i) {
    const double t = i - 7.5;
    const double h = std::sin(0.45 * kPi * t) / (kPi * t);
    const double a = (2.0 / 15.0) * i - 1.0;
    const double window = BesselI0(7.0 * std::sqrt(std::fmax(1.0 - a * a, 0.0))) / BesselI0(7.0);
    c[i] = h * window;
    total += c[i];
  }
  for (int i = 0; i < 16; ++i) coefficients[i] = static_cast<float>(c[i] / total);
  for (int i = 0; i < 32; ++i) history_left[i] = history_right[i] = 0.0f;
  history_index = 0;
  phase = 0;
}

void Decimator96To48::DecimateMono(const float* in, float* out, int frames) {
  constexpr int kMaxFrames = 24;
  if (frames < 1) return;
  if (frames > kMaxFrames) frames = kMaxFrames;
  // The last 16 inputs and this block's, oldest first, split into even and
  // odd positions: tap k of output j reads line[15 + 2j - k], which for a
  // fixed tap is one contiguous run of one of the halves.
  // Every loop runs over the whole 24 lanes (lanes past frames read zeros
  // and are dropped), so each has a fixed length and unrolls completely.
  float even[8 + kMaxFrames] = {};
  float odd[8 + kMaxFrames] = {};
  for (int m = 0; m < 8; ++m) {
    even[m] = history_left[history_index + 15 - 2 * m];
    odd[m] = history_left[history_index + 14 - 2 * m];
  }
  for (int j = 0; j < frames; ++j) {
    even[8 + j] = in[2 * j];
    odd[8 + j] = in[2 * j + 1];
  }
  // Taps 2p and 2p + 1 of output j read odd[7 - p + j] and even[7 - p + j].
  float sum[kMaxFrames];
  for (int j = 0; j < kMaxFrames; ++j) {
    float acc = 0.0f;
    for (int p = 0; p < 8; ++p) {
      acc += coefficients[2 * p] * odd[7 - p + j];
      acc += coefficients[2 * p + 1] * even[7 - p + j];
    }
    sum[j] = acc;
  }
  for (int j = 0; j < frames; ++j) out[j] = sum[j];
  // The history after 2 * frames pushes: the newest 16 inputs, newest first
  // from the new index on, each stored twice as Push keeps them.
  const int32_t index = (history_index - 2 * frames) & 15;
  for (int k = 0; k < 16; ++k) {
    const int n = 2 * (8 + frames) - 1 - k;  // position in the interleaved line
    const float x = (n & 1) != 0 ? odd[n >> 1] : even[n >> 1];
    const int at = (index + k) & 15;
    history_left[at] = history_left[at + 16] = x;
    history_right[at] = history_right[at + 16] = x;
  }
  history_index = index;
}

}  // namespace fent
