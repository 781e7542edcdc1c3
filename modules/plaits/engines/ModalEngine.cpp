/*
 * Drives one modal voice from the trigger bits, accent, pitch and knobs, with HARMONICS smoothed
 * across blocks. A block-sized scratch buffer comes from the allocator, and Render leaves both
 * outputs silent if it is missing.
 */
#include "modules/plaits/engines/ModalEngine.h"

#include <cstring>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"

namespace fent::plaits {

void ModalEngine::Init(PlaitsBufferAllocator* allocator) {
  work_ = allocator->Allocate<float>(kPlaitsBlockSize);
  structure_ = 0.0f;
  // Called after the allocation so the voice starts from a fresh state.
  Reset();
}

void ModalEngine::Reset() { voice_.Init(); }

void ModalEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                         size_t size, bool*) {
  // Outputs are zeroed before the null check, so a failed allocation still yields silence rather
  // than stale data.
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  if (work_ == nullptr) return;
  // Moves 1% of the way per block: a jump from 0 to 1 reaches about 0.63 after 100 blocks.
  structure_ += 0.01f * (parameters.harmonics - structure_);
  voice_.Render((parameters.trigger & kTriggerUnpatched) != 0,
                (parameters.trigger & kTriggerRisingEdge) != 0, parameters.accent,
                PlaitsNoteToFrequency(parameters.note), structure_, parameters.timbre,
                parameters.morph, work_, out, aux, size);
}

}  // namespace fent::plaits
