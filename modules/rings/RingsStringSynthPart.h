// The last six rings models: a small divide-down string machine that plays a
// chord per voice from squares and saws at three octaves, each voice shaped
// by its own envelope, followed by one effect (formant filter, chorus,
// reverb or ensemble). The effects share the module's memory, each in its
// own layout, so it is cleared when the effect family changes.
#pragma once

#include <cstdint>

#include "core/dsp/RingsEnsemble.h"
#include "modules/rings/RingsChorus.h"
#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsLimiter.h"
#include "modules/rings/RingsNoteTracker.h"
#include "modules/rings/RingsPatch.h"
#include "modules/rings/RingsReverb.h"
#include "modules/rings/RingsStringSynthOscillator.h"

namespace fent::rings {

enum RingsStringSynthEffect {
  kEffectFormant = 0,
  kEffectChorus,
  kEffectReverb,
  kEffectFormant2,
  kEffectEnsemble,
  kEffectReverb2,
  kStringSynthEffectCount,
};

// Semitone offsets of the string machine's chords, by voice count (1..4) and
// chord (0..10); the first NotesPerVoice(count) of a row are played.
float StringSynthChordInterval(int voice_count, int chord, int note);
inline int NotesPerVoice(int voice_count) {
  const int n = 12 / (voice_count < 1 ? 1 : voice_count);
  return n > 8 ? 8 : n;
}

class RingsStringSynthPart {
 public:
  static constexpr int kMaxVoices = 4;

  // memory: the module's 32768-sample ring (cleared here).
  void Init(int16_t* memory);
  void Process(const RingsPerformanceState& performance, const RingsPatch& patch, const float* input,
               float* out, float* aux, int size);

  int voice_count() const { return voice_count_; }
  void set_voice_count(int n);
  int active_voice() const { return active_voice_; }
  int effect() const { return effect_; }
  void set_effect(int e) { effect_ = e < 0 ? 0 : (e >= kStringSynthEffectCount ? kStringSynthEffectCount - 1 : e); }
  void request_clear_effect() { clear_effect_ = true; }
  float voice_note(int v) const { return voices_[v].note; }
  float envelope_value(int v) const { return voices_[v].value; }
  float limiter_envelope() const { return limiter_.envelope(); }

 private:
  struct Voice {
    float note = 69.0f;
    int segment = 2;  // 0 attack, 1 decay, 2 finished
    float start = 0.0f;
    float value = 0.0f;
    float phase = 0.0f;
    int chord = 0;
    float structure = 0.0f;
  };

  void ProcessFormantFilter(float* out, float* aux, int size, float scale, float q, float position);

  Voice voices_[kMaxVoices];
  int voice_count_ = 1;
  int active_voice_ = 0;
  int acquisition_countdown_ = 0;
  int effect_ = kEffectEnsemble;
  bool clear_effect_ = false;
  RingsNoteTracker tracker_;
  RingsStringSynthOscillator oscillators_[12][3];
  RingsSvf formant_[3];
  RingsChorus chorus_;
  RingsEnsemble ensemble_;
  RingsReverb reverb_;
  RingsLimiter limiter_;
  int16_t* memory_ = nullptr;
};

}  // namespace fent::rings
