// Dust: sparse random impulses that keep a string or a struck object sounding
// when no trigger is in use. density 0..1 (from brightness) sets how often
// they come, from 0.00005 per sample up to every sample; peak x accent is the
// tallest impulse, lowered as the dust thickens so the level stays even.
#pragma once

#include <cstddef>

#include "core/dsp/SharedRandomState.h"

namespace fent::plaits {

inline void PlaitsRenderDust(float density, float peak, float accent, float* out, size_t size) {
  const float probability = 0.00005f + 0.99995f * density * density;
  const float gain = peak * (1.0f - 0.75f * probability) * accent;
  const float scale = 1.0f / probability;
  for (size_t i = 0; i < size; ++i) {
    const float u = SharedRandomState::GetFloat();
    out[i] = (u < probability ? u * scale : 0.0f) * gain;
  }
}

}  // namespace fent::plaits
