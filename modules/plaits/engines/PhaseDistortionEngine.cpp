/*
 * Derives the controls from the knobs, then runs two oscillators over twice as many samples as the
 * block into one scratch buffer, converts each phase to a cosine, and averages each pair of
 * samples down to one output sample. Init must run before Render; without its scratch buffer
 * Render writes silence.
 */
#include "modules/plaits/engines/PhaseDistortionEngine.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/tables/PlaitsFmFrequencyTable.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsSineWrapped.h"

namespace fent::plaits {
namespace {

// Cosine of a phase that may have left 0..1.
inline float CosineOfPhase(float x) { return PlaitsSineWrapped(x + 0.25f); }

}  // namespace

void PhaseDistortionEngine::Init(PlaitsBufferAllocator* allocator) {
  shaper_.Init();
  modulator_.Init();
  // The synced and free-running phases each take 2 × size floats, so size must not exceed
  // kPlaitsBlockSize.
  work_ = allocator->Allocate<float>(4 * kPlaitsBlockSize);
}

PhaseDistortionEngine::Controls PhaseDistortionEngine::ComputeControls(
    const PlaitsEngineParameters& p) {
  Controls c;
  // Half the note's frequency: the oscillators run at twice the rate.
  c.carrier = 0.5f * PlaitsNoteToFrequency(p.note);
  c.modulator =
      std::min(0.25f, c.carrier * SemitonesToRatio(PlaitsFmRatioSemitones(p.harmonics)));
  // Example: MORPH 0 gives 0.5, MORPH 1 gives 0.99.
  c.pulse_width = 0.5f + 0.49f * std::clamp(p.morph, 0.0f, 1.0f);
  const float timbre = std::clamp(p.timbre, 0.0f, 1.0f);
  // Depth shrinks as the modulator rises; at the 0.25 cap it is 8 × 0.05 = 0.4 at full TIMBRE, and
  // the zero point of 1/3.8 is never reached.
  c.amount = 8.0f * timbre * timbre * (1.0f - 3.8f * c.modulator);
  return c;
}

void PhaseDistortionEngine::Render(const PlaitsEngineParameters& parameters, float* out,
                                   float* aux, size_t size, bool*) {
  // With no scratch buffer or an empty block, both outputs are silent.
  if (work_ == nullptr || size == 0) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const Controls c = ComputeControls(parameters);
  float* synced = work_;
  // Starts 2 × size floats in, so the two phase runs never overlap.
  float* free_running = work_ + 2 * size;
  shaper_.RenderSyncedPhaseOutput(c.carrier, c.modulator, c.pulse_width, 0.0f, c.amount, synced,
                                  2 * size);
  modulator_.RenderPhaseOutput(c.carrier, c.modulator, c.pulse_width, 0.0f, c.amount,
                               free_running, 2 * size);
  // Each output sample is the mean of its two oversampled cosines.
  for (size_t i = 0; i < size; ++i) {
    out[i] = 0.5f * (CosineOfPhase(synced[2 * i]) + CosineOfPhase(synced[2 * i + 1]));
    aux[i] = 0.5f * (CosineOfPhase(free_running[2 * i]) + CosineOfPhase(free_running[2 * i + 1]));
  }
}

}  // namespace fent::plaits
