// One output of the random modulation page's x/y generator (X1, X2, X3 or Y):
// at each wrap of its clock ramp it draws a random value through its deja-vu
// sequence, shapes it with SPREAD and BIAS through the distribution curves,
// and either quantizes it to a scale (STEPS above one half) or glides to it
// (STEPS below one half). Values are volts of its range.
//
// Threads: the audio thread only; Init and the quantizer set-up on the thread
// that starts the engine.
#pragma once

#include <cstdint>

#include "core/modulation/marbles/MarblesQuantizer.h"
#include "core/modulation/marbles/MarblesRandomSequence.h"
#include "core/modulation/marbles/MarblesScale.h"
#include "core/modulation/marbles/MarblesStepSmoother.h"
#include "core/modulation/marbles/MarblesTables.h"

namespace fent {

class MarblesOutputChannel {
 public:
  void Init();

  // n samples of the clock ramp into out[0], out[stride], ...
  void Process(MarblesRandomSequence& sequence, const float* ramp, float* out, int n, int stride);
  // A new random value in volts.
  float GenerateValue(MarblesRandomSequence& sequence);

  // Settings (written by the x/y generator before each Process).
  float spread = 0.5f;
  float bias = 0.5f;
  float steps = 0.5f;
  int32_t scale_index = 0;
  uint8_t register_mode = 0;
  float register_value = 0.0f;
  float scale = 10.0f;    // volts per unit
  float offset = -5.0f;   // volts

  MarblesQuantizer& quantizer(int i) { return quantizers_[i]; }
  float voltage() const { return voltage_; }

 private:
  const MarblesTables* tables_ = nullptr;
  float register_offset_ = 0.0f;
  float previous_steps_ = 0.0f;
  float previous_ramp_ = 0.0f;
  int32_t hold_countdown_ = 0;
  float previous_voltage_ = 0.0f;
  float voltage_ = 0.0f;
  float quantized_voltage_ = 0.0f;
  MarblesStepSmoother smoother_;
  MarblesQuantizer quantizers_[kMarblesScaleCount];
};

}  // namespace fent
