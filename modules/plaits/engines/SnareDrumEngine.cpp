/*
 * Renders two snare models side by side from one set of parameters: the analog model writes out
 * and the synthetic model writes aux, each given the same pitch, accent, timbre, morph and
 * harmonics.
 */
#include "modules/plaits/engines/SnareDrumEngine.h"

#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"

namespace fent::plaits {

void SnareDrumEngine::Init(PlaitsBufferAllocator*) {
  analog_.Init();
  synthetic_.Init();
}

void SnareDrumEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                             size_t size, bool*) {
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  // The unpatched flag selects the sustained, untriggered mode, and a rising edge strikes both
  // models in the same block.
  const bool sustain = (parameters.trigger & kTriggerUnpatched) != 0;
  const bool strike = (parameters.trigger & kTriggerRisingEdge) != 0;
  analog_.Render(sustain, strike, parameters.accent, f0, parameters.timbre, parameters.morph,
                 parameters.harmonics, out, size);
  synthetic_.Render(sustain, strike, parameters.accent, f0, parameters.timbre, parameters.morph,
                    parameters.harmonics, aux, size);
}

}  // namespace fent::plaits
