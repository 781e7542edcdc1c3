/*
 * Runs two hi-hat voices from the same trigger, accent and knobs, one into out and one into aux.
 * Both share one scratch allocation of two block-sized halves, which they use in turn. Without
 * that allocation, Render outputs silence.
 */
#include "modules/plaits/engines/HiHatEngine.h"

#include <cstring>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"

namespace fent::plaits {

void HiHatEngine::Init(PlaitsBufferAllocator* allocator) {
  square_noise_hat_.Init();
  ring_mod_hat_.Init();
  // Can come back null; Render checks for that.
  work_ = allocator->Allocate<float>(2 * kPlaitsBlockSize);
}

void HiHatEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                         size_t size, bool*) {
  // Without scratch memory both outputs are zeroed and neither hat is advanced.
  if (work_ == nullptr) {
    std::memset(out, 0, size * sizeof(float));
    std::memset(aux, 0, size * sizeof(float));
    return;
  }
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  // Unpatched trigger means sustain, and a rising edge means a strike.
  const bool sustain = (parameters.trigger & kTriggerUnpatched) != 0;
  const bool strike = (parameters.trigger & kTriggerRisingEdge) != 0;
  float* work_1 = work_;
  // Each half holds kPlaitsBlockSize floats, so size must not exceed that.
  float* work_2 = work_ + kPlaitsBlockSize;
  square_noise_hat_.Render(sustain, strike, parameters.accent, f0, parameters.timbre,
                           parameters.morph, parameters.harmonics, work_1, work_2, out, size);
  // Reuses the same scratch once the square-noise hat is done with it.
  ring_mod_hat_.Render(sustain, strike, parameters.accent, f0, parameters.timbre,
                       parameters.morph, parameters.harmonics, work_1, work_2, aux, size);
}

}  // namespace fent::plaits
