/*
 * Builds three pairs of 1025-entry wave tables once. For each sample, Render advances a phase at a
 * frequency ramped from the last block and a morph position ramped the same way. It reads the two
 * neighbouring pairs by linear interpolation and crossfades between them. The first table of each
 * pair feeds first and the second feeds second. phase_, frequency_ and position_ carry the state
 * from one block to the next.
 */
#include "modules/warps/dsp/WarpsQuadratureOscillator.h"

#include <array>
#include <cmath>
#include <numbers>

namespace fent::warps {
namespace {

struct Partial {
  int n;
  double amplitude;
  double degrees;
};

// Each entry holds a partial number, its amplitude and its phase offset in degrees. The second
// table uses the cosine, which advances every partial by 90 degrees.
constexpr Partial kPairOne[] = {{1, 0.559580, 180.0}, {2, 0.279790, 180.0}, {5, 0.279790, 0.0}};
constexpr Partial kPairTwo[] = {{2, 0.299416, 57.98},  {3, 0.259282, 115.97}, {4, 0.074888, -6.05},
                                {5, 0.324132, 51.93},  {6, 0.205798, 109.92}, {7, 0.145919, -12.10}};

struct Waves {
  // Separate arrays, so a read past one table is a fault a sanitizer sees.
  std::array<float, kWarpsQuadratureWaveSize> table[kWarpsQuadraturePairs][2];

  template <size_t N>
  void Fill(int pair, const Partial (&partials)[N]) {
    for (int j = 0; j < kWarpsQuadratureWaveSize; ++j) {
      // j % 1024 makes entry 1024 repeat entry 0, so an interpolated read at index 1023 wraps
      // correctly.
      const double theta = 2.0 * std::numbers::pi * (j % 1024) / 1024.0;
      double s = 0.0, c = 0.0;
      for (const Partial& p : partials) {
        const double phi = p.degrees * std::numbers::pi / 180.0;
        s += p.amplitude * std::sin(p.n * theta + phi);
        c += p.amplitude * std::cos(p.n * theta + phi);
      }
      table[pair][0][j] = static_cast<float>(s);
      table[pair][1][j] = static_cast<float>(c);
    }
  }

  Waves() {
    for (int j = 0; j < kWarpsQuadratureWaveSize; ++j) {
      const double theta = 2.0 * std::numbers::pi * (j % 1024) / 1024.0;
      table[0][0][j] = static_cast<float>(-std::sin(theta));
      table[0][1][j] = static_cast<float>(-std::cos(theta));
    }
    Fill(1, kPairOne);
    Fill(2, kPairTwo);
  }
};

const Waves& Tables() {
  static const Waves waves;
  return waves;
}

}  // namespace

const float* WarpsQuadratureWave(int pair, int which) {
  if (pair < 0) pair = 0;
  if (pair >= kWarpsQuadraturePairs) pair = kWarpsQuadraturePairs - 1;
  // Any nonzero which selects the second table.
  return Tables().table[pair][which != 0 ? 1 : 0].data();
}

void WarpsQuadratureOscillator::Init(float one_over_sample_rate) {
  one_over_sample_rate_ = one_over_sample_rate;
  phase_ = 0.0f;
  frequency_ = 0.0f;
  position_ = 0.0f;
}

void WarpsQuadratureOscillator::Render(float* first, float* second, int n, float position,
                                       float frequency_hz) {
  if (n <= 0) return;
  float target = frequency_hz * one_over_sample_rate_;
  // A NaN frequency fails this test and is held at -0.25; a NaN position is likewise set to 0
  // below.
  if (!(target > -0.25f)) target = -0.25f;
  if (target > 0.25f) target = 0.25f;
  if (!(position > 0.0f)) position = 0.0f;
  if (position > 1.0f) position = 1.0f;
  const float frequency_step = (target - frequency_) / static_cast<float>(n);
  const float position_step = (position - position_) / static_cast<float>(n);
  const Waves& waves = Tables();
  float frequency = frequency_, pos = position_, phase = phase_;
  for (int i = 0; i < n; ++i) {
    frequency += frequency_step;
    pos += position_step;
    phase += frequency;
    // With negative frequencies the phase wraps upward.
    if (phase <= 0.0f) phase += 1.0f;
    // Also after the step up: a phase standing at 0 would otherwise sit at
    // exactly 1.0 and read past the end of the tables.
    if (phase >= 1.0f) phase -= 1.0f;
    // w lies in 0..1.9999, so k is 0 or 1 and k + 1 is at most 2. Position 0.75 gives w of about
    // 1.5: pair 1 blended halfway toward pair 2.
    const float w = pos * 1.9999f;
    int k = static_cast<int>(w);
    if (k > kWarpsQuadraturePairs - 2) k = kWarpsQuadraturePairs - 2;
    const float blend = w - static_cast<float>(k);
    const float x = phase * 1024.0f;
    int index = static_cast<int>(x);
    // Capping the index at 1023 keeps the index + 1 read at entry 1024 or below.
    if (index > 1023) index = 1023;
    const float fraction = x - static_cast<float>(index);
    auto read = [&](const std::array<float, kWarpsQuadratureWaveSize>& t) {
      return t[index] + fraction * (t[index + 1] - t[index]);
    };
    const float a1 = read(waves.table[k][0]), b1 = read(waves.table[k + 1][0]);
    const float a2 = read(waves.table[k][1]), b2 = read(waves.table[k + 1][1]);
    first[i] = a1 + blend * (b1 - a1);
    second[i] = a2 + blend * (b2 - a2);
  }
  frequency_ = target;
  position_ = position;
  phase_ = phase;
}

}  // namespace fent::warps
