// A formant oscillator whose waveform is rebuilt twice per carrier cycle: a
// sine at the formant frequency restarted at each half cycle, under a ramp
// and a contour. Mode shapes the contour, shape the formant's offset.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsFormantOscillator {
 public:
  void Init();
  void Render(float carrier_frequency, float formant_frequency, float mode, float shape,
              float* out, size_t size);

  static float Sample(float carrier_phase, float discontinuity_phase, float formant_phase,
                      float mode, float shape);

 private:
  float carrier_phase_ = 0.0f;
  float discontinuity_phase_ = 0.0f;
  float formant_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float carrier_frequency_ = 0.0f;
  float formant_frequency_ = 0.0f;
  float mode_ = 0.0f;
  float shape_ = 0.0f;
};

}  // namespace fent::plaits
