/*
 * Renders a formant voice in two outputs. The first is a band-limited sawtooth excitation at pitch
 * f0. The second is three sine formants, restarted at each pitch period and faded across it. vowel
 * moves through the vowel rows with interpolation. A burst switches for 2400 samples to one of
 * eight consonant rows chosen from the controls. Render keeps the pitch phase, glide frequency,
 * step carry, DC estimate and formant phases between calls, so consecutive blocks continue one
 * another.
 */
#include "modules/plaits/speech/PhonemeFormantSpeechSynth.h"

#include <algorithm>
#include <cmath>

#include "modules/plaits/dsp/PlaitsSineTable.h"

namespace fent::plaits {
namespace {

struct Phoneme {
  uint8_t frequency[3];
  uint8_t amplitude[3];  // index into kAmplitudes
};

// Rows 0..8: the vowels and their end point; rows 9..17: consonants.
constexpr Phoneme kPhonemes[18] = {
    {{60, 90, 200}, {15, 13, 1}},  {{40, 114, 139}, {13, 12, 6}},
    {{33, 155, 209}, {14, 12, 7}}, {{22, 189, 247}, {13, 10, 8}},
    {{51, 99, 195}, {15, 12, 1}},  {{29, 65, 180}, {13, 8, 0}},
    {{13, 103, 182}, {12, 3, 0}},  {{20, 114, 213}, {15, 3, 0}},
    {{13, 164, 222}, {7, 3, 14}},  {{13, 121, 254}, {9, 9, 0}},
    {{40, 112, 114}, {12, 10, 5}}, {{24, 54, 157}, {13, 8, 0}},
    {{33, 155, 166}, {14, 12, 7}}, {{36, 83, 249}, {14, 8, 1}},
    {{40, 114, 139}, {14, 12, 6}}, {{13, 58, 182}, {5, 5, 5}},
    {{13, 164, 222}, {7, 10, 14}}, {{13, 164, 222}, {7, 10, 14}},
};

// Formant levels, about 1.6 dB apart.
constexpr float kAmplitudes[16] = {0.03125f,    0.03756299f, 0.04515131f, 0.05427259f,
                                   0.06523652f, 0.07841532f, 0.09425646f, 0.11329776f,
                                   0.1361857f,  0.16369736f, 0.19676682f, 0.23651683f,
                                   0.28429696f, 0.34172946f, 0.41076422f, 0.4937451f};

// The top nine bits of the 32-bit phase index the table, giving 0..511.
inline float Sine(uint32_t phase) { return kPlaitsSineTable.v[phase >> 23]; }

}  // namespace

void PhonemeFormantSpeechSynth::Init() {
  pitch_phase_ = 0.0f;
  frequency_ = 0.0f;
  carried_ = 0.0f;
  dc_ = 0.0f;
  for (uint32_t& p : formant_phase_) p = 0;
  burst_countdown_ = 0;
  burst_consonant_ = 0.0f;
}

void PhonemeFormantSpeechSynth::Render(bool burst, float* excitation, float* formants,
                                       size_t size, float f0, float vowel,
                                       float formant_shift) {
  float target = f0 < 0.0625f ? f0 : 0.0625f;
  // The negated tests here and below also map NaN to 0, since std::clamp passes NaN through.
  if (!(target >= 0.0f)) target = 0.0f;
  vowel = std::clamp(vowel, 0.0f, 1.0f);
  if (!(vowel >= 0.0f)) vowel = 0.0f;
  formant_shift = std::clamp(formant_shift, 0.0f, 1.0f);
  if (!(formant_shift >= 0.0f)) formant_shift = 0.0f;

  if (burst) {
    // Example: TIMBRE 0.375, f0 0 and vowel 0 give floor(2.625 × 8) = 21, and 21 & 7 = 5, which is
    // consonant row 14.
    const float c = std::floor((7.0f * formant_shift + 3.0f * target + vowel) * 8.0f);
    burst_consonant_ = static_cast<float>(static_cast<int>(c) & 7);
    burst_countdown_ = 2400;
  }
  const float position =
      burst_countdown_ > size ? burst_consonant_ + 9.0f : 7.9999f * vowel;
  burst_countdown_ = burst_countdown_ > size ? burst_countdown_ - size : 0;

  // Consonant 7 gives position 16. The cap and row 17 keep row + 1 inside the table.
  const int row = std::min(static_cast<int>(position), 16);
  const float fraction = position - static_cast<float>(row);
  // Formant increments grow linearly with TIMBRE and are 3.5 times larger at 1 than at 0.
  const float scale = 1789569.8f * formant_shift + 715827.9f;
  uint32_t increment[3];
  float amplitude[3];
  for (int k = 0; k < 3; ++k) {
    const float a = kPhonemes[row].frequency[k];
    const float b = kPhonemes[row + 1].frequency[k];
    increment[k] = static_cast<uint32_t>(static_cast<int64_t>((a + (b - a) * fraction) * scale));
    // The & 15 keeps any amplitude code within kAmplitudes.
    const float la = kAmplitudes[kPhonemes[row].amplitude[k] & 15];
    const float lb = kAmplitudes[kPhonemes[row + 1].amplitude[k] & 15];
    amplitude[k] = la + (lb - la) * fraction;
  }

  float frequency = frequency_;
  // The pitch glides linearly across the block from the previous block's target to this one.
  const float frequency_step = (target - frequency) / static_cast<float>(size);
  float phase = pitch_phase_;
  float carried = carried_;
  float dc = dc_;
  uint32_t p0 = formant_phase_[0], p1 = formant_phase_[1], p2 = formant_phase_[2];
  for (size_t i = 0; i < size; ++i) {
    frequency += frequency_step;
    phase += frequency;
    float correction = 0.0f;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      // t is how far past the wrap this sample lies, in samples: with frequency 0.01 and phase
      // 0.004 after the wrap, t = 0.4. The drop is band-limited by subtracting 0.5t² now and
      // adding 0.5(1 − t)² to the next sample.
      const float t = frequency > 0.0f ? phase / frequency : 0.0f;
      carried -= 0.5f * t * t;
      correction = 0.5f * (1.0f - t) * (1.0f - t);
      // The formants restart with the pitch period, as far into their
      // cycle as the period is.
      p0 = static_cast<uint32_t>(static_cast<int64_t>(t * static_cast<float>(increment[0])));
      p1 = static_cast<uint32_t>(static_cast<int64_t>(t * static_cast<float>(increment[1])));
      p2 = static_cast<uint32_t>(static_cast<int64_t>(t * static_cast<float>(increment[2])));
    } else {
      p0 += increment[0];
      p1 += increment[1];
      p2 += increment[2];
    }
    const float saw = carried - 0.5f;
    excitation[i] = saw - dc;
    // A one-pole tracker of the saw's offset, faster at higher pitch and capped at coefficient 1.
    // The excitation uses dc from before this update.
    dc += (saw - dc) * std::min(16.0f * frequency, 1.0f);
    // Each formant fades with the ramp 1 − phase, from 1 at the start of the period to 0 at its
    // end.
    formants[i] = (Sine(p0) * amplitude[0] + Sine(p1) * amplitude[1] + Sine(p2) * amplitude[2]) *
                  (1.0f - phase);
    // carried holds this sample's phase plus any step correction due on the next sample.
    carried = correction + phase;
  }
  pitch_phase_ = phase;
  // Storing the target makes the next block's glide start from it.
  frequency_ = target;
  carried_ = carried;
  dc_ = dc;
  formant_phase_[0] = p0;
  formant_phase_[1] = p1;
  formant_phase_[2] = p2;
}

}  // namespace fent::plaits
