// The kit's bass drum: a resonant filter struck by a shaped impulse, tuned
// 17 semitones higher for its first 4 ms, then through a one-pole tone filter.
// Fixed point at 48 kHz, signed 16-bit out.
//
// Threads: audio thread only.
#pragma once

#include <cstdint>

#include "modules/peaks/PeaksExcitation.h"
#include "modules/peaks/PeaksSvf.h"

namespace fent {

class PeaksBassDrum {
 public:
  void Init();
  // gate_flags: one byte per sample (2 = rising edge; the rest is ignored).
  void Process(const uint8_t* gate_flags, int16_t* out, int size);

  // Written by the kit before each Process.
  PeaksSvf resonator;  // punch, resonance and dirty are the kit's to set
  int32_t frequency = 0;  // pitch setting, 1/128 semitone
  int32_t tone = 0;       // tone filter coefficient (/32768)

 private:
  PeaksExcitation pulse_up_;
  PeaksExcitation pulse_down_;
  PeaksExcitation attack_timer_;
  int32_t tone_state_ = 0;
};

}  // namespace fent
