// The linear-prediction speech synthesizer: a glottal pulse train (or noise
// for unvoiced frames) through a ten-stage lattice filter whose reflection
// coefficients come from the current (interpolated) frame. Renders at about
// 8 kHz, one sample per call of the controller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/speech/LpcFrame.h"

namespace fent::plaits {

class LpcSpeechSynth {
 public:
  void Init();
  // Frame a moved x of the way towards frame b.
  void InterpolateFrames(const LpcFrame& a, const LpcFrame& b, float x);
  // prosody: 0 plays every frame at the base pitch, 1 follows the frames'
  // own pitch contour; frequency scales the pitch.
  void Render(float* excitation, float* speech, size_t size, float prosody, float frequency);

  float period() const { return period_; }
  float pulse_energy() const { return pulse_energy_; }
  float noise_energy() const { return noise_energy_; }
  float k(int i) const { return k_[i]; }

 private:
  float phase_ = 0.0f;
  float period_ = 0.0125f;
  float noise_energy_ = 0.0f;
  float pulse_energy_ = 0.0f;
  float carried_ = 0.0f;
  int32_t pulse_position_ = 0;  // 1/32 of a sample
  float k_[10] = {};
  float state_[10] = {};
};

}  // namespace fent::plaits
