// FILT NOISE: clocked noise through resonant filters. OUT morphs from
// low-pass through band-pass to high-pass with HARMONICS; AUX is two
// band-passes, one at the note and one up to two octaves either side of it.
// TIMBRE sets the noise clock, MORPH the resonance; a trigger restarts the
// clocks.
#pragma once

#include "modules/plaits/dsp/PlaitsSvf.h"
#include "modules/plaits/dsp/noise/PlaitsClockedNoise.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class NoiseEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Resonance: 0.5 at MORPH 0 to 512 at MORPH 1.
  static float Resonance(float morph);
  // Noise clock in cycles per sample; with the trigger in use it reaches two
  // octaves lower, down to about 2 Hz.
  static float ClockFrequency(float timbre, bool triggered);

 private:
  PlaitsClockedNoise noise_[2];
  PlaitsSvf multimode_;
  PlaitsSvf band_pass_0_;
  PlaitsSvf band_pass_1_;
  float f0_ = 0.0f;
  float f1_ = 0.0f;
  float q_ = 0.0f;
  float mode_ = 0.0f;
  float* second_input_ = nullptr;  // kPlaitsBlockSize floats of working memory
};

}  // namespace fent::plaits
