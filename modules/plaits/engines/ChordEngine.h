// CHORDS: the chord HARMONICS selects, on five voices, each a crossfade from
// a divide-down organ oscillator to a wavetable oscillator as MORPH rises
// (MORPH also sets the organ registration and the wave); TIMBRE climbs
// through the inversions. OUT holds all five voices, AUX the root alone
// (three times louder).
#pragma once

#include "modules/plaits/dsp/PlaitsChordBank.h"
#include "modules/plaits/dsp/oscillators/PlaitsStringSynthOscillator.h"
#include "modules/plaits/dsp/oscillators/PlaitsWavetableOscillator.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class ChordEngine : public Engine {
 public:
  static constexpr int kVoices = PlaitsChordBank::kVoiceCount;
  // Where each voice turns from organ to wavetable (over 0.02 of MORPH).
  static const float kFadePoints[kVoices];

  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Share of the wavetable oscillator in voice v at smoothed MORPH m.
  static float WavetableAmount(int voice, float morph);
  const PlaitsChordBank& chords() const { return chords_; }

 private:
  PlaitsStringSynthOscillator divide_down_[kVoices];
  PlaitsWavetableOscillator wavetable_[kVoices];
  PlaitsChordBank chords_;
  float morph_ = 0.0f;
  float timbre_ = 0.0f;
};

}  // namespace fent::plaits
