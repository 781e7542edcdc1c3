// Test helper shared by the rings and elements reverb tests: how fast a
// reverb's tail swells and fades under a steady tone, which its tank's slow
// read-point sweeps set. Header-only; nothing in the module includes it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/rings/RingsReverb.h"

namespace fent::rings::reverb_swell {

// A steady tone through the reverb, fully wet: returns the strongest rate
// (Hz) of the swell in the tone's 10 ms level over ten seconds.
template <class Reverb>
double TailSwellHz(double rate, double tone_hz) {
  auto memory = std::make_unique<int16_t[]>(RingsReverb::kSize);
  std::memset(memory.get(), 0, sizeof(int16_t) * RingsReverb::kSize);
  Reverb reverb;
  reverb.Init(memory.get());
  reverb.amount = 1.0f;
  reverb.input_gain = 0.2f;
  reverb.time = 0.5f;
  reverb.diffusion = 0.625f;
  reverb.low_pass = 0.7f;
  const int hop = static_cast<int>(rate / 100.0);
  const int settle = static_cast<int>(2.0 * rate);
  const int frames = settle + 1000 * hop;
  std::vector<double> level;
  double power = 0.0;
  float l[16], r[16];
  for (int i = 0; i < frames; i += 16) {
    for (int j = 0; j < 16; ++j) {
      l[j] = r[j] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * tone_hz * (i + j) / rate));
    }
    reverb.Process(l, r, 16);
    for (int j = 0; j < 16 && i + j < frames; ++j) {
      if (i + j < settle) continue;
      power += static_cast<double>(l[j]) * l[j];
      if ((i + j - settle) % hop == hop - 1) {
        level.push_back(std::sqrt(power / hop));
        power = 0.0;
      }
    }
  }
  double mean = 0.0;
  for (double v : level) mean += v;
  mean /= static_cast<double>(level.size());
  double best = 0.0, best_hz = 0.0;
  for (double f = 0.05; f < 3.0; f += 0.002) {
    double re = 0.0, im = 0.0;
    for (size_t k = 0; k < level.size(); ++k) {
      re += (level[k] - mean) * std::cos(2.0 * M_PI * f * static_cast<double>(k) / 100.0);
      im += (level[k] - mean) * std::sin(2.0 * M_PI * f * static_cast<double>(k) / 100.0);
    }
    if (re * re + im * im > best) {
      best = re * re + im * im;
      best_hz = f;
    }
  }
  return best_hz;
}

}  // namespace fent::rings::reverb_swell
