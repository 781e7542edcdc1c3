// The first six rings models at 48 kHz: MODAL, SYMPATHETIC, INHARM STRING,
// FM VOICE, SYMP QUANT and STRING+VERB. Up to four voices; each strum moves
// to the next voice, which is excited by a filtered impulse or a plucked
// noise burst, while the others ring on. The voices sum into an odd and an
// even output, STRING+VERB adds the reverb, and a limiter ends the chain.
#pragma once

#include <cstdint>

#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsFmVoice.h"
#include "modules/rings/RingsLimiter.h"
#include "modules/rings/RingsModalResonator.h"
#include "modules/rings/RingsNoteTracker.h"
#include "modules/rings/RingsPatch.h"
#include "modules/rings/RingsPlucker.h"
#include "modules/rings/RingsReverb.h"
#include "modules/rings/RingsString.h"

namespace fent::rings {

enum RingsResonatorModel {
  kModelModal = 0,
  kModelSympathetic,
  kModelInharmonicString,
  kModelFmVoice,
  kModelSympatheticQuantized,
  kModelStringAndReverb,
  kResonatorModelCount,
};

constexpr int kNumStrings = 8;

// The notes of k sympathetic strings around base note n (lowest entry t):
// selector x below 2 spreads them over musical intervals, x = 2 + chord
// takes them from the chord table of the polyphony.
void SympatheticNotes(float n, float t, float x, int k, int polyphony, float* notes);

class RingsPart {
 public:
  // memory: the module's 32768-sample ring (cleared here).
  void Init(int16_t* memory);
  // Writes size (at most 24) samples of out and aux.
  void Process(const RingsPerformanceState& performance, const RingsPatch& patch, const float* input,
               float* out, float* aux, int size);

  int model() const { return model_; }
  void set_model(int m) {
    model_ = m < 0 ? 0 : (m >= kResonatorModelCount ? kResonatorModelCount - 1 : m);
    dirty_ = true;
  }
  int polyphony() const { return polyphony_; }
  // 1, 2 or 4; new voices start just above voice 0's note.
  void set_polyphony(int p);
  int active_voice() const { return active_voice_; }
  float voice_note(int v) const { return note_[v]; }
  const RingsModalResonator& modal(int v) const { return modal_[v]; }
  const RingsString& string(int j) const { return strings_[j]; }
  const RingsPlucker& plucker(int v) const { return plucker_[v]; }
  float limiter_envelope() const { return limiter_.envelope(); }

 private:
  struct CosineLfo {
    float previous, current, coefficient;
  };
  struct DcBlocker {
    float x = 0.0f, y = 0.0f;
  };

  void ConfigureResonators();
  void RenderModalVoice(int v, const RingsPerformanceState& performance, const RingsPatch& patch, float f,
                        float cutoff, bool active);
  void RenderStringVoice(int v, const RingsPerformanceState& performance, const RingsPatch& patch, float f,
                         float cutoff, bool active, int size);

  bool dirty_ = true;
  int model_ = 0;
  int active_voice_ = 0;
  int polyphony_ = 1;
  RingsModalResonator modal_[kMaxPolyphony];
  RingsString strings_[kNumStrings];
  CosineLfo string_lfo_[kNumStrings];
  RingsFmVoice fm_[kMaxPolyphony];
  RingsSvf excitation_filter_[kMaxPolyphony];
  DcBlocker dc_[kMaxPolyphony];
  RingsPlucker plucker_[kMaxPolyphony];
  float note_[kMaxPolyphony];
  RingsNoteTracker tracker_;
  float excitation_[kMaxBlockSize];
  float sympathetic_input_[kMaxBlockSize];
  float pluck_[kMaxBlockSize];
  float voice_out_[kMaxBlockSize];
  float voice_aux_[kMaxBlockSize];
  RingsReverb reverb_;
  RingsLimiter limiter_;
  int size_ = 0;
};

}  // namespace fent::rings
