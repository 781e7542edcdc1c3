/*
 * Makes the string's excitation in work each block, low-passes it, adds it into aux and passes it,
 * with the mapped structure, to the string. A trigger or sustain refreshes the exciter filter and
 * arms a burst of noise one period long. The remaining count carries over between blocks, so a
 * burst longer than a block continues in the next.
 */
#include "modules/plaits/dsp/physical/PlaitsStringVoice.h"

#include <algorithm>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/dsp/physical/PlaitsDust.h"

namespace fent::plaits {

void PlaitsStringVoice::Init(PlaitsBufferAllocator* allocator) {
  exciter_filter_.Init();
  string_.Init(allocator);
  remaining_noise_samples_ = 0;
}

float PlaitsStringVoice::NonLinearity(float structure) {
  // Structure 0 maps to about -1 and 1 to about 1; 0.24..0.26 is held at 0.
  if (structure < 0.24f) return (structure - 0.24f) * 4.166f;
  if (structure > 0.26f) return (structure - 0.26f) * 1.35135f;
  return 0.0f;
}

void PlaitsStringVoice::Render(bool sustain, bool trigger, float accent, float f0,
                               float structure, float brightness, float damping, float* work,
                               float* out, float* aux, size_t size) {
  const float density = brightness * brightness;
  brightness += 0.25f * accent * (1.0f - brightness);
  damping += 0.25f * accent * (1.0f - damping);

  if (trigger || sustain) {
    const float range = 72.0f * (brightness * (2.0f - brightness) - 0.5f);
    const float cutoff = std::min(4.0f * f0 * SemitonesToRatio(range), 0.499f);
    exciter_filter_.SetCoefficients(PlaitsTanFast(cutoff), sustain ? 1.0f : 2.0f);
    // One period of noise.
    const float period = 1.0f / f0;
    // The cap keeps a tiny or zero f0 from overflowing the conversion; e.g. f0 0.01 gives 100
    // samples.
    remaining_noise_samples_ =
        period < 1e9f ? static_cast<size_t>(period) : static_cast<size_t>(1e9f);
  }

  if (sustain) {
    PlaitsRenderDust(density, 8.0f, accent, work, size);
  } else {
    const size_t noise = std::min(remaining_noise_samples_, size);
    for (size_t i = 0; i < noise; ++i) {
      work[i] = static_cast<float>(SharedRandomState::GetWord()) * (1.0f / 2147483648.0f) - 1.0f;
    }
    for (size_t i = noise; i < size; ++i) work[i] = 0.0f;
    // In sustain this count is not spent, but each sustained block re-arms it anyway.
    remaining_noise_samples_ -= noise;
  }

  for (size_t i = 0; i < size; ++i) {
    work[i] = exciter_filter_.ProcessLowPass(work[i]);
    aux[i] += work[i];
  }

  string_.Process(f0, NonLinearity(structure), brightness, damping, work, out, size);
}

}  // namespace fent::plaits
