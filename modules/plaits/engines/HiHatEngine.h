// ANALOG HAT: two hi-hats at once. OUT: square-wave metallic noise through a
// resonant band-pass and a saturating VCA; AUX: ring-modulated noise with a
// two-stage decay. HARMONICS blends towards clocked noise, TIMBRE sets the
// filters' cutoff, MORPH the decay. Untriggered both hold a steady level.
#pragma once

#include "modules/plaits/dsp/drums/PlaitsHiHat.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class HiHatEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  PlaitsSquareNoiseHiHat square_noise_hat_;
  PlaitsRingModHiHat ring_mod_hat_;
  float* work_ = nullptr;  // two halves of kPlaitsBlockSize floats
};

}  // namespace fent::plaits
