// Vowels from a band-limited pulse train through five formant band-passes,
// with the formant sets of five vowels in five registers interpolated by
// MORPH (vowel) and TIMBRE (register).
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/dsp/PlaitsSvf.h"

namespace fent::plaits {

class PulseFormantSpeechSynth {
 public:
  void Init();
  // burst: start a 2400-sample consonant burst (pitch and first formant an
  // octave down). pulse: the shaped pulse train; formants: the vowel.
  void Render(bool burst, float* pulse, float* formants, size_t size, float f0, float vowel,
              float register_);

 private:
  float phase_ = 0.5f;
  float carried_ = 0.0f;
  float lp_state_ = 1.0f;
  float previous_carried_ = 0.0f;
  float frequency_ = 0.001f;
  uint64_t burst_countdown_ = 0;
  PlaitsSvf formant_[5];
  PlaitsSvf pulse_shaper_;
};

}  // namespace fent::plaits
