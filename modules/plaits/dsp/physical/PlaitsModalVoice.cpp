/*
 * Builds an excitation in work: a single impulse on strike, or dust while sustained. It low-passes
 * it with a state-variable filter whose state persists across blocks, adds it into aux, and feeds
 * it to the modal resonator, which adds into out. Init sets up the resonator with all 24 modes and
 * strike position 0.015.
 */
#include "modules/plaits/dsp/physical/PlaitsModalVoice.h"

#include <algorithm>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/dsp/physical/PlaitsDust.h"
#include "modules/plaits/dsp/PlaitsTangent.h"

namespace fent::plaits {

void PlaitsModalVoice::Init() {
  exciter_state_1_ = 0.0f;
  exciter_state_2_ = 0.0f;
  resonator_.Init(PlaitsModalResonator::kMaxModes, 0.015f);
}

void PlaitsModalVoice::Render(bool sustain, bool strike, float accent, float f0,
                              float structure, float brightness, float damping, float* work,
                              float* out, float* aux, size_t size) {
  // Density is taken before accent raises brightness. Accent moves brightness and damping a
  // quarter of the way towards 1, e.g. 0.5 to 0.625 at full accent.
  const float density = brightness * brightness;
  brightness += 0.25f * accent * (1.0f - brightness);
  damping += 0.25f * accent * (1.0f - damping);

  const float range = sustain ? 36.0f : 60.0f;
  const float multiple = sustain ? 4.0f : 2.0f;
  const float cutoff = std::min(
      multiple * f0 * SemitonesToRatio((brightness * (2.0f - brightness) - 0.5f) * range),
      0.499f);
  const float q = sustain ? 0.7f : 1.5f;

  if (sustain) {
    PlaitsRenderDust(density, 4.0f, accent, work, size);
  } else {
    std::fill(work, work + size, 0.0f);
    if (strike && size > 0) {
      // Dividing by the cutoff gives lower cutoffs a taller impulse. More damping lowers it by up
      // to half.
      work[0] = (1.0f - 0.5f * damping) * (0.12f + 0.08f * accent) *
                SemitonesToRatio(24.0f * cutoff * cutoff) / cutoff;
    }
  }

  // The exciter's low-pass, coefficients fresh each block.
  const float g = PlaitsTanAccurate(cutoff);
  const float r = 1.0f / q;
  const float h = 1.0f / (1.0f + (g + r) * g);
  float s1 = exciter_state_1_;
  float s2 = exciter_state_2_;
  for (size_t i = 0; i < size; ++i) {
    const float hp = (work[i] - (r + g) * s1 - s2) * h;
    const float bp = g * hp + s1;
    s1 = g * hp + bp;
    const float lp = g * bp + s2;
    s2 = g * bp + lp;
    work[i] = lp;
    aux[i] += lp;
  }
  exciter_state_1_ = s1;
  exciter_state_2_ = s2;

  resonator_.Process(f0, structure, brightness, damping, work, out, size);
}

}  // namespace fent::plaits
