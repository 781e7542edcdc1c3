// An analog snare circuit: a trigger pulse rings five band-pass modes (the
// shell), mixed with band-passed half-wave noise (the snares). Sustained, the
// modes become sine oscillators and the noise runs at a steady level.
#pragma once

#include <cstddef>

#include "modules/plaits/dsp/PlaitsSvf.h"
#include "modules/plaits/dsp/drums/PlaitsDrumPulse.h"

namespace fent::plaits {

class PlaitsAnalogSnareDrum {
 public:
  static constexpr int kModes = 5;

  void Init();
  // tone: balance of the modes (the upper three enter from 2/3 up);
  // snappy: balance between shell and noise, and the noise's decay.
  void Render(bool sustain, bool strike, float accent, float f0, float tone, float decay,
              float snappy, float* out, size_t size);

  // Gains of the five modes for a tone 0..1.
  static void ModeGains(float tone, float gains[kModes]);

 private:
  PlaitsDrumPulse pulse_;
  float pulse_lp_ = 0.0f;
  float noise_envelope_ = 0.0f;
  float sustain_gain_ = 0.0f;
  PlaitsSvf resonator_[kModes];
  PlaitsSvf noise_filter_;
  float oscillator_phase_[kModes] = {};
};

}  // namespace fent::plaits
