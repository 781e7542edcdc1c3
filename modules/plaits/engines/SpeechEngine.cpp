/*
 * Turns HARMONICS into a choice of speech synthesizer. Over its lower third it crossfades between
 * a pulse-formant synth or the LPC controller's vowels and a phoneme-formant synth. Above that, a
 * hysteresis quantizer picks an LPC word bank for the controller. The phoneme synth renders into
 * two allocator scratch blocks, which are then blended into out and aux.
 */
#include "modules/plaits/engines/SpeechEngine.h"

#include <algorithm>
#include <cstring>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/speech/LpcWordBanks.h"

namespace fent::plaits {

void SpeechEngine::Init(PlaitsBufferAllocator* allocator) {
  pulse_formant_.Init();
  phoneme_formant_.Init();
  word_bank_.Init(kLpcWordBanks, kLpcWordBankCount, allocator);
  controller_.Init(&word_bank_);
  word_bank_selector_.Init(6, 0.1f, 6.0f, -0.5f);
  // These blocks may come back null; the crossfade checks for that before using them.
  scratch_[0] = allocator->Allocate<float>(kPlaitsBlockSize);
  scratch_[1] = allocator->Allocate<float>(kPlaitsBlockSize);
  pitch_envelope_amount_ = 0.0f;
  morph_envelope_amount_ = 0.0f;
}

void SpeechEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                          size_t size, bool* already_enveloped) {
  // The scratch blocks hold only kPlaitsBlockSize samples, so larger requests are cut down to
  // that.
  if (size > kPlaitsBlockSize) size = kPlaitsBlockSize;
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  const float harmonics = std::clamp(parameters.harmonics, 0.0f, 1.0f);
  const bool free_running = (parameters.trigger & kTriggerUnpatched) != 0;
  const bool rising = (parameters.trigger & kTriggerRisingEdge) != 0;
  float blend = 6.0f * harmonics;

  // The negated test also sends a NaN blend down this path.
  if (!(blend > 2.0f)) {
    if (!(blend >= 0.0f)) blend = 0.0f;  // NaN harmonics
    *already_enveloped = false;
    // The consonant bursts start on every rising edge; the voice always
    // sends the edge together with the high flag.
    if (blend <= 1.0f) {
      pulse_formant_.Render(rising, aux, out, size, f0, parameters.morph, parameters.timbre);
    } else {
      controller_.Render(free_running, rising, LpcSpeechController::kVowelBank, aux, out, size,
                         f0, 0.0f, 0.0f, parameters.morph, parameters.timbre, 1.0f);
      // Mirroring the blend puts the phoneme synth's peak at HARMONICS 1/6 from both sides:
      // harmonics 1/3 gives blend 2, which becomes 0, so the LPC vowels play alone.
      blend = 2.0f - blend;
    }
    // Without scratch memory, out and aux keep the first synthesizer alone.
    if (scratch_[0] == nullptr || scratch_[1] == nullptr) return;
    phoneme_formant_.Render(rising, scratch_[0], scratch_[1], size, f0, parameters.morph,
                            parameters.timbre);
    // Smoothstep of a smoothstep: each synthesizer alone at its own point.
    const float s = blend * blend * (3.0f - 2.0f * blend);
    // Worked numbers: blend 0.5 gives s = 0.5 and w = 0.5, blend 1 gives w = 1 (phoneme alone),
    // and blend 0 gives w = 0.
    const float w = s * s * (3.0f - 2.0f * s);
    for (size_t i = 0; i < size; ++i) {
      // Linear interpolation from the first synthesizer's sample toward the phoneme synth's sample
      // by w.
      aux[i] += (scratch_[0][i] - aux[i]) * w;
      out[i] += (scratch_[1][i] - out[i]) * w;
    }
    return;
  }

  // 1.65 h − 0.55 is 0 at h = 1/3 and 1.1 at h = 1, so only the upper two thirds of HARMONICS
  // reach the quantizer.
  const int index = word_bank_selector_.Process(0, 1.65f * harmonics - 0.55f);
  *already_enveloped = index > 0 && !free_running;
  // Index 0 passes −1 as the bank. Accent scales the word only when it is enveloped; otherwise the
  // level stays at 1.
  controller_.Render(free_running, rising, index - 1, aux, out, size, f0,
                     pitch_envelope_amount_, morph_envelope_amount_, parameters.morph,
                     parameters.timbre, *already_enveloped ? parameters.accent : 1.0f);
}

}  // namespace fent::plaits
