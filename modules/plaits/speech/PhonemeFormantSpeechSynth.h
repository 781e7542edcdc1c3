// Vowels from three sines whose phases restart at every pitch period (a
// formant synthesizer synchronised to a sawtooth), their frequencies and
// levels interpolated along a row of vowel phonemes by MORPH; TIMBRE
// shifts all three formants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

class PhonemeFormantSpeechSynth {
 public:
  void Init();
  // burst: play a 2400-sample consonant (one of eight, picked from the
  // controls). excitation: the sawtooth without its DC; formants: the voice.
  void Render(bool burst, float* excitation, float* formants, size_t size, float f0,
              float vowel, float formant_shift);

 private:
  float pitch_phase_ = 0.0f;
  float frequency_ = 0.0f;
  float carried_ = 0.0f;
  float dc_ = 0.0f;
  uint32_t formant_phase_[3] = {};
  uint64_t burst_countdown_ = 0;
  float burst_consonant_ = 0.0f;
};

}  // namespace fent::plaits
