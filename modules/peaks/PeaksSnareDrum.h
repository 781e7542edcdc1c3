// The kit's snare: two resonant bodies struck by impulses plus band-passed
// noise under its own envelope (the snares). Fixed point at 48 kHz.
//
// Threads: audio thread only; the noise steps the rendering thread's
// SharedRandomState.
#pragma once

#include <cstdint>

#include "modules/peaks/PeaksExcitation.h"
#include "modules/peaks/PeaksSvf.h"

namespace fent {

class PeaksSnareDrum {
 public:
  void Init();
  void Process(const uint8_t* gate_flags, int16_t* out, int size);

  // Written by the kit before each Process.
  PeaksSvf body1;
  PeaksSvf body2;
  PeaksSvf noise_filter;
  PeaksExcitation noise_envelope;  // its decay is the kit's to set
  int32_t gain1 = 0;
  int32_t gain2 = 0;
  uint16_t snappy = 0;  // level of the noise envelope at a strike

 private:
  PeaksExcitation body1_pulse_a_;
  PeaksExcitation body1_pulse_b_;
  PeaksExcitation body2_pulse_;
};

}  // namespace fent
