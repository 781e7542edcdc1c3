// An analog kick circuit: a trigger pulse through a diode into a resonant
// band-pass whose pitch is swept by an FM pulse and by its own output, then a
// one-pole tone control. Sustained, it is a sine oscillator at the pitch.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/dsp/PlaitsSvf.h"
#include "modules/plaits/dsp/drums/PlaitsDrumPulse.h"

namespace fent::plaits {

class PlaitsAnalogBassDrum {
 public:
  void Init();
  // attack_fm: pitch sweep at the strike 0..1; self_fm: the resonator
  // modulating its own pitch 0..1.
  void Render(bool sustain, bool strike, float accent, float f0, float tone, float decay,
              float attack_fm, float self_fm, float* out, size_t size);

 private:
  PlaitsDrumPulse pulse_;
  int32_t fm_pulse_remaining_ = 0;
  float pulse_lp_ = 0.0f;
  float fm_pulse_lp_ = 0.0f;
  float retrigger_pulse_ = 0.0f;
  float resonator_lp_ = 0.0f;
  float tone_lp_ = 0.0f;
  float sustain_gain_ = 0.0f;
  PlaitsSvf resonator_;
  float sustain_phase_ = 0.0f;
};

}  // namespace fent::plaits
