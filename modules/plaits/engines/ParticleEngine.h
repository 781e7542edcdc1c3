// PARTICLES: six particles fire random impulses that ring band-pass filters
// tuned around the note. HARMONICS spreads their pitches, TIMBRE sets the
// density, MORPH turns from diffusion (below the middle) to resonance (above).
// A trigger fires every particle at once. OUT: the ringing impulses,
// low-passed at the note and diffused; AUX: the raw impulses.
#pragma once

#include "modules/plaits/dsp/PlaitsSvf.h"
#include "modules/plaits/dsp/noise/PlaitsDiffuser.h"
#include "modules/plaits/dsp/noise/PlaitsParticle.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class ParticleEngine : public Engine {
 public:
  static constexpr int kParticleCount = 6;

  void Init(PlaitsBufferAllocator* allocator) override;
  // Starts without the reverberation another model left in the shared memory.
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Impulse probability per sample per particle.
  static float Density(float timbre);
  // Resonance of the particles' filters: 1.5 up to the middle of MORPH.
  static float Resonance(float morph);
  // Diffusion 0..1: full at MORPH 0, none from the middle up.
  static float Diffusion(float morph);

 private:
  PlaitsParticle particles_[kParticleCount];
  PlaitsDiffuser diffuser_;
  PlaitsSvf post_filter_;
};

}  // namespace fent::plaits
