// Glide between successive random values of an X/Y output when STEPS is below
// one half: from a jump (smoothness near 0), through exponential smoothing, to
// a raised-cosine glide that takes the whole clock period (smoothness 1).
//
// Threads: the audio thread only.
#pragma once

#include "core/modulation/marbles/MarblesTables.h"

namespace fent {

class MarblesStepSmoother {
 public:
  void Init() { glide_start = glide_value = smoothed_ = previous_phase_ = 0.0f; }
  // target in volts, smoothness 0..1, phase = the clock ramp 0..1.
  float Process(const MarblesTables& tables, float target, float smoothness, float phase);

  float glide_start = 0.0f;
  float glide_value = 0.0f;

 private:
  float smoothed_ = 0.0f;
  float previous_phase_ = 0.0f;
};

}  // namespace fent
