/*
 * Each block clears both outputs, lets every particle write into them with settings derived from
 * the knobs, then low-passes OUT at the note and sends it through the diffuser. Density, Resonance
 * and Diffusion are pure functions of one knob each, so Render recomputes them every block and
 * keeps no control state of its own.
 */
#include "modules/plaits/engines/ParticleEngine.h"

#include <algorithm>
#include <cstring>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"

namespace fent::plaits {

void ParticleEngine::Init(PlaitsBufferAllocator* allocator) {
  for (PlaitsParticle& p : particles_) p.Init();
  diffuser_.Init(allocator);
  post_filter_.Init();
}

void ParticleEngine::Reset() { diffuser_.Clear(); }

float ParticleEngine::Density(float timbre) {
  // TIMBRE enters squared, so the lower half of the knob covers only the first quarter (18 notes)
  // of the 72-note span.
  const float p = PlaitsNoteToFrequency(60.0f + 72.0f * timbre * timbre);
  return p * p / 6.0f;
}

float ParticleEngine::Resonance(float morph) {
  // Example: MORPH 0.6 gives 12 semitones, s = 2, so 4.5; MORPH 1 gives 60 semitones, s = 32, so
  // 1024.5.
  const float s = morph >= 0.5f ? SemitonesToRatio((morph - 0.5f) * 120.0f) : 1.0f;
  return 0.5f + s * s;
}

float ParticleEngine::Diffusion(float morph) {
  // Written as a negation so a NaN MORPH also yields no diffusion.
  if (!(morph < 0.5f)) return 0.0f;
  const float t = 2.0f * (0.5f - morph);
  return t * t;
}

void ParticleEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                            size_t size, bool*) {
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  const float density = Density(parameters.timbre);
  const float gain = 1.0f / density;
  const float q = Resonance(parameters.morph);
  const float spread = 48.0f * parameters.harmonics * parameters.harmonics;
  // Only a rising edge syncs the particles; a held gate does not.
  const bool sync = (parameters.trigger & kTriggerRisingEdge) != 0;

  // Both buffers are cleared first because every particle writes into the same two buffers.
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  for (PlaitsParticle& p : particles_) {
    p.Render(sync, density, gain, f0, spread, q, out, aux, size);
  }

  // The cutoff is clamped to 0.49 cycles per sample, just under Nyquist, for high notes.
  post_filter_.SetFQ(std::min(f0, 0.49f), 0.5f, PlaitsTangent::kFast);
  for (size_t i = 0; i < size; ++i) out[i] = post_filter_.ProcessLowPass(out[i]);

  const float diffusion = Diffusion(parameters.morph);
  diffuser_.Process(out, size, 0.8f * diffusion * diffusion, 0.25f + 0.5f * diffusion);
}

}  // namespace fent::plaits
