// The cross-modulator's other mode: the modulator signal is split into two
// signals 90 degrees apart, multiplied by a quadrature oscillator and formed
// into the upper and lower sidebands, so every partial moves by the same
// number of hertz. TIMBRE pans between the sidebands, MODULATR LVL mixes dry
// and shifted, CARRIER LVL feeds the shifted signal back through a soft
// clipper, ALGORITHM sets the shift (up to +-2048 Hz, gentle near the
// middle) and the CARRIER wave picks the oscillator's waveform pair.
//
// Threads: the voice's rendering thread only.
#pragma once

#include "modules/warps/dsp/WarpsHilbertNetwork.h"
#include "modules/warps/dsp/WarpsModulatorParams.h"
#include "modules/warps/dsp/WarpsQuadratureOscillator.h"
#include "modules/warps/dsp/WarpsStereoFrame.h"

namespace fent::warps {

// The shift in Hz of an ALGORITHM value: 0 at 0.5, +-4 at 0.3 and 0.7,
// +-2048 at the ends.
float WarpsShiftHz(float algorithm);

class WarpsFrequencyShifter {
 public:
  static constexpr int kMaxFrames = 96;

  void Init(float sample_rate);
  // n (1..96) frames; knob values ramp from previous to params.
  void Process(const WarpsModulatorParams& params, const WarpsModulatorParams& previous,
               const WarpsStereoFrame* in, WarpsStereoFrame* out, int n);

  const WarpsQuadratureOscillator& oscillator() const { return oscillator_; }

 private:
  WarpsQuadratureOscillator oscillator_;
  WarpsHilbertNetwork network_;
  float feedback_ = 0.0f;
  float q1_[kMaxFrames] = {};
  float q2_[kMaxFrames] = {};
};

}  // namespace fent::warps
