/*
 * Runs eight swarm voices placed in shared memory. All of them render into the same zeroed out and
 * aux with a common density and spread. Each voice's grain-size ratio is 0.97 times the previous
 * voice's. Init only constructs the voices; the setup they get from Init(float) happens in Reset.
 */
#include "modules/plaits/engines/SwarmEngine.h"

#include <cstring>
#include <new>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/noise/PlaitsSwarmVoice.h"

namespace fent::plaits {

void SwarmEngine::Init(PlaitsBufferAllocator* allocator) {
  voices_ = allocator->Allocate<PlaitsSwarmVoice>(kVoiceCount);
  if (voices_ != nullptr) {
    // The allocator hands back raw memory, so each voice is built in place with placement new.
    for (int i = 0; i < kVoiceCount; ++i) new (&voices_[i]) PlaitsSwarmVoice();
  }
}

void SwarmEngine::Reset() {
  if (voices_ == nullptr) return;
  for (int i = 0; i < kVoiceCount; ++i) {
    // (i − 3) / 3 gives voice 0 the value −1 and voice 7 the value 4/3, a step of 1/3 apart.
    voices_[i].Init(static_cast<float>(i - 3) / 3.0f);
  }
}

float SwarmEngine::SizeRatio(float morph) {
  // MORPH 1 gives 0.25, and MORPH 0 gives 0.25 × 2^7 = 32.
  return 0.25f * SemitonesToRatio(84.0f * (1.0f - morph));
}

float SwarmEngine::Density(float timbre, size_t size) {
  // The value scales with block size, so the step rate per sample does not depend on how the block
  // is split.
  return 0.025f * static_cast<float>(size) * PlaitsNoteToFrequency(120.0f * timbre);
}

void SwarmEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                         size_t size, bool*) {
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  // Without voices the outputs stay zeroed.
  if (voices_ == nullptr) return;

  const float f0 = PlaitsNoteToFrequency(parameters.note);
  const float density = Density(parameters.timbre, size);
  const float h = parameters.harmonics;
  // Cubing keeps the pitches close over most of HARMONICS' travel.
  const float spread = h * h * h;
  const bool burst_mode = (parameters.trigger & kTriggerUnpatched) == 0;
  const bool start_burst = (parameters.trigger & kTriggerRisingEdge) != 0;

  // Each voice's grains are a little shorter than the one before it.
  float size_ratio = SizeRatio(parameters.morph);
  for (int i = 0; i < kVoiceCount; ++i) {
    voices_[i].Render(f0, density, burst_mode, start_burst, spread, size_ratio, out, aux, size);
    // Voice 7 ends up with 0.97^7 ≈ 0.81 of voice 0's ratio.
    size_ratio *= 0.97f;
  }
}

}  // namespace fent::plaits
