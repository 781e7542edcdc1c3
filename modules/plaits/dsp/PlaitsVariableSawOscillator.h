// Band-limited saw with a notch of depth 0.2 at the pulse width, morphing
// into a triangle of the same width as waveshape goes from 0 to 1.
// Frequencies in cycles per sample, held to 0.25; the controls ramp across
// each block from the values kept at the end of the previous one.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsVariableSawOscillator {
 public:
  void Init();
  void Render(float frequency, float pulse_width, float waveshape, float* out, size_t size);

 private:
  float phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float previous_pulse_width_ = 0.5f;
  bool high_ = false;

  // Values reached at the end of the previous block.
  float frequency_ = 0.01f;
  float pulse_width_ = 0.5f;
  float waveshape_ = 0.0f;
};

}  // namespace fent::plaits
