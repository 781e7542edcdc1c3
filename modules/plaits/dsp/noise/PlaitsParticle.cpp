/*
 * Adds one particle's output into shared buffers. Each sample draws a uniform value and fires an
 * impulse when that value is at or below density. The first firing in a block retunes the
 * band-pass to a random pitch around f0. The filter runs on every sample, so earlier impulses keep
 * ringing across retunes.
 */
#include "modules/plaits/dsp/noise/PlaitsParticle.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"

namespace fent::plaits {

void PlaitsParticle::Init() {
  excitation_gain_ = 0.0f;
  filter_.Init();
}

void PlaitsParticle::Render(bool sync, float density, float gain, float f0, float spread, float q,
                            float* out, float* aux, size_t size) {
  float u = SharedRandomState::GetFloat();
  // Forces the first sample to fire, with height density × gain.
  if (sync) u = density;
  bool retuned = false;
  for (size_t i = 0; i < size; ++i) {
    float s = 0.0f;
    if (u <= density) {
      s = u * gain;
      if (!retuned) {
        retuned = true;
        const float w = static_cast<float>(SharedRandomState::GetWord()) * (1.0f / 2147483648.0f) -
                        1.0f;
        // Capped at a quarter of the sample rate.
        const float f = std::min(f0 * SemitonesToRatio(spread * w), 0.25f);
        // Impulse scale: lower density, q or f raise it, through the inverse fourth root of
        // density and the inverse square root of q·f.
        excitation_gain_ = 0.5f / std::sqrt(std::sqrt(density) * q * f);
        filter_.SetFQ(f, q, PlaitsTangent::kFast);
      }
    }
    // Adds rather than stores, so out and aux need clearing before the first particle renders into
    // them.
    aux[i] += s;
    out[i] += filter_.ProcessBandPass(excitation_gain_ * s);
    u = SharedRandomState::GetFloat();
  }
}

}  // namespace fent::plaits
