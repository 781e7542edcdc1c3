// SPEECH: HARMONICS sweeps from a pulse train through five vowel formants,
// to a three-sine formant synthesizer, to an LPC synthesizer singing vowels,
// and on through five banks of LPC-coded words. TIMBRE shifts the formants,
// MORPH picks the vowel (or scans the frames, or picks the word), a trigger
// says a word. OUT is the voice, AUX the raw excitation.
#pragma once

#include <cstddef>

#include "modules/plaits/dsp/PlaitsHysteresisQuantizer.h"
#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/speech/LpcSpeechController.h"
#include "modules/plaits/speech/LpcWordBank.h"
#include "modules/plaits/speech/PhonemeFormantSpeechSynth.h"
#include "modules/plaits/speech/PulseFormantSpeechSynth.h"

namespace fent::plaits {

class SpeechEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  // Forgets the decoded word bank (its frames live in shared memory).
  void Reset() override { word_bank_.Reset(); }
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Written by the voice before each Render (0 while the trigger is unused):
  // how far the words' own pitch contour (prosody) and a faster delivery
  // (speed) come through.
  void set_pitch_envelope_amount(float amount) { pitch_envelope_amount_ = amount; }
  void set_morph_envelope_amount(float amount) { morph_envelope_amount_ = amount; }

  const LpcWordBank& word_bank() const { return word_bank_; }
  const LpcSpeechController& controller() const { return controller_; }

 private:
  PlaitsHysteresisQuantizer word_bank_selector_;
  PulseFormantSpeechSynth pulse_formant_;
  PhonemeFormantSpeechSynth phoneme_formant_;
  LpcSpeechController controller_;
  LpcWordBank word_bank_;
  float* scratch_[2] = {};
  float pitch_envelope_amount_ = 0.0f;
  float morph_envelope_amount_ = 0.0f;
};

}  // namespace fent::plaits
