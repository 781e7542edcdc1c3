/*
 * Produces metallic noise from six phase accumulators at fixed inharmonic ratios of f. Each sample
 * counts how many accumulators are in their upper half and maps that count, 0 to 6, onto -1 to
 * 0.98.
 */
#include "modules/plaits/dsp/drums/PlaitsSquareNoise.h"

#include <algorithm>

namespace fent::plaits {

void PlaitsSquareNoise::Init() {
  for (uint32_t& p : phase_) p = 0;
}

void PlaitsSquareNoise::Render(float f, float*, float*, float* out, size_t size) {
  constexpr float kRatios[6] = {1.0f, 1.304f, 1.466f, 1.787f, 1.932f, 2.536f};
  uint32_t increment[6];
  for (int k = 0; k < 6; ++k) {
    const float fk = std::clamp(f * kRatios[k], 0.0f, 0.499f);
    // fk stays below 0.5, so each increment is under 2^31 and each square toggles at most once per
    // sample; unsigned overflow wraps the phase.
    increment[k] = static_cast<uint32_t>(fk * 4294967296.0f);
  }
  uint32_t phase[6];
  for (int k = 0; k < 6; ++k) phase[k] = phase_[k];
  for (size_t i = 0; i < size; ++i) {
    uint32_t high = 0;
    for (int k = 0; k < 6; ++k) {
      phase[k] += increment[k];
      high += phase[k] >> 31;
    }
    out[i] = 0.33f * static_cast<float>(high) - 1.0f;
  }
  for (int k = 0; k < 6; ++k) phase_[k] = phase[k];
}

}  // namespace fent::plaits
