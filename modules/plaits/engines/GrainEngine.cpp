/*
 * Builds OUT from two grainlet oscillators and AUX from a formant oscillator, each through its own
 * DC blocker. The order matters: aux first holds the second grainlet, is summed into out, and only
 * then is overwritten by the formant oscillator.
 */
#include "modules/plaits/engines/GrainEngine.h"

#include <algorithm>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsUnit.h"

namespace fent::plaits {
void GrainEngine::Init(PlaitsBufferAllocator*) {
  grainlet_[0].Init();
  grainlet_[1].Init();
  formant_.Init();
  dc_blocker_[0].Init();
  dc_blocker_[1].Init();
}

void GrainEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                         size_t size, bool*) {
  const float harmonics = PlaitsUnit(parameters.harmonics);
  const float timbre = PlaitsUnit(parameters.timbre);
  const float morph = PlaitsUnit(parameters.morph);
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  // The formant runs from note 24 to note 108 as TIMBRE goes 0 to 1.
  const float f1 = PlaitsNoteToFrequency(24.0f + 84.0f * timbre);
  // HARMONICS spans -24 to +24 semitones, which shift the second grainlet's formant.
  const float ratio = SemitonesToRatio(48.0f * harmonics - 24.0f);

  // Bleed is 1 at HARMONICS 0 and zero from the middle up. The next line bows it upward: 0.5
  // becomes 0.5 * 1.5 = 0.75.
  float bleed = harmonics < 0.5f ? 1.0f - 2.0f * harmonics : 0.0f;
  bleed *= 2.0f - bleed;
  // High notes freeze the window, which would otherwise alias.
  const float shape = 0.33f + (morph - 0.33f) * std::max(1.0f - 24.0f * f0, 0.0f);

  grainlet_[0].Render(f0, f1, shape, bleed, out, size);
  // aux serves as scratch for the second grainlet until it is mixed into out.
  grainlet_[1].Render(f0, f1 * ratio, shape, bleed, aux, size);
  // The blocking cutoff tracks the note at 0.3 * f0.
  dc_blocker_[0].SetF(0.3f * f0, PlaitsTangent::kFast);
  for (size_t i = 0; i < size; ++i) out[i] = dc_blocker_[0].ProcessHighPass(out[i] + aux[i]);

  // The formant oscillator's formant sits 0 to 96 semitones above the note as TIMBRE goes 0 to 1.
  formant_.Render(f0, PlaitsNoteToFrequency(parameters.note + 96.0f * timbre), morph, harmonics,
                  aux, size);
  dc_blocker_[1].SetF(0.3f * f0, PlaitsTangent::kFast);
  for (size_t i = 0; i < size; ++i) aux[i] = dc_blocker_[1].ProcessHighPass(aux[i]);
}

}  // namespace fent::plaits
