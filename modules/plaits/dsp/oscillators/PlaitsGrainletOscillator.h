// A carrier-synchronous window (a warped raised sine) gating a sine at a
// formant frequency: one grain per carrier cycle, the formant restarting
// with each grain. Shape warps the window; bleed lets the carrier through.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsGrainletOscillator {
 public:
  void Init();
  void Render(float carrier_frequency, float formant_frequency, float shape, float bleed,
              float* out, size_t size);

  // The grain's value at these phases (public for tests).
  static float Grainlet(float carrier_phase, float formant_phase, float shape, float bleed);

 private:
  float carrier_phase_ = 0.0f;
  float formant_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float carrier_frequency_ = 0.0f;
  float formant_frequency_ = 0.0f;
  float shape_ = 0.0f;
  float bleed_ = 0.0f;
};

}  // namespace fent::plaits
