// Drives the LPC synthesizer: picks the frame (scanning the vowels or a
// word bank with MORPH, or playing a triggered word frame by frame),
// clocks the synthesizer at about 8 kHz (shifted by TIMBRE) and brings its
// output to the plaits rate with band-limited steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/speech/LpcSpeechSynth.h"
#include "modules/plaits/speech/LpcWordBank.h"

namespace fent::plaits {

class LpcSpeechController {
 public:
  // Frame source meaning the built-in vowels and consonants.
  static constexpr int kVowelBank = -1;

  void Init(LpcWordBank* word_bank);
  // free_running: the trigger is not in use; trigger: start a word (or a
  // consonant in vowel mode). bank: kVowelBank or a word bank. address:
  // MORPH (frame scan or word choice); formant_shift: TIMBRE.
  void Render(bool free_running, bool trigger, int bank, float* excitation, float* speech,
              size_t size, float f0, float prosody, float speed, float address,
              float formant_shift, float gain);

  int playing_frame() const { return playing_frame_; }
  int end_frame() const { return end_frame_; }
  uint64_t samples_left() const { return samples_left_; }
  const LpcSpeechSynth& synth() const { return synth_; }

 private:
  float clock_phase_ = 0.0f;
  float held_[2] = {};
  float next_[2] = {};
  float gain_ = 0.0f;
  LpcSpeechSynth synth_;
  int32_t playing_frame_ = -1;
  int32_t end_frame_ = -1;
  uint64_t samples_left_ = 0;
  int32_t source_ = kVowelBank;  // the frame source the playing position belongs to
  LpcWordBank* word_bank_ = nullptr;
};

}  // namespace fent::plaits
