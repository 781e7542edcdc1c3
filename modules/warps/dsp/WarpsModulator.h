// The cross-modulator: its carrier is its own oscillator (sine, triangle or
// saw, giving way to a brighter companion toward the vocoder), its
// modulator the second channel of the input frames. ALGORITHM sweeps
// continuously through six algorithms at six times oversampling, passes
// through the plain modulator around 0.7 and becomes a 20-band vocoder; in
// frequency-shifter mode the block goes to the shifter instead. Large
// working memory: allocate it once, at Init time.
//
// Threads: the voice's rendering thread only (Init before rendering).
#pragma once

#include "modules/warps/dsp/WarpsAmplifier.h"
#include "modules/warps/dsp/WarpsFir.h"
#include "modules/warps/dsp/WarpsFrequencyShifter.h"
#include "modules/warps/dsp/WarpsModulatorParams.h"
#include "modules/warps/dsp/WarpsOscillator.h"
#include "modules/warps/dsp/WarpsStereoFrame.h"
#include "modules/warps/dsp/WarpsVocoder.h"

namespace fent::warps {

constexpr int kWarpsOversampling = 6;
constexpr int kWarpsMaxBlock = 96;

// The 6x interpolator's phases (taps on x[j], x[j-1], ..., x[j-7]) and the
// 6:1 decimator's 48 taps.
extern const float kWarpsUpsamplerTaps[kWarpsOversampling][8];
const float* WarpsDownsamplerTaps();

class WarpsModulator {
 public:
  void Init(float sample_rate);
  // n (1..96) frames; the first input channel is the oscillators' frequency
  // modulation, the second the modulator. Output: the result, then the
  // auxiliary oscillator at half scale.
  void Process(const WarpsStereoFrame* in, WarpsStereoFrame* out, int n);

  WarpsModulatorParams& params() { return params_; }
  // Gain of the result channel of the cross-modulation and vocoder paths,
  // applied before it becomes 16-bit (1 after Init). The frequency shifter
  // keeps its own level.
  void set_output_gain(float gain) { output_gain_ = gain; }
  const WarpsModulatorParams& previous() const { return previous_; }
  const WarpsFrequencyShifter& shifter() const { return shifter_; }

 private:
  WarpsModulatorParams params_;
  WarpsModulatorParams previous_;
  WarpsAmplifier amplifier_;
  WarpsOscillator oscillator_[2];
  WarpsFirInterpolator<8, kWarpsOversampling> upsample_carrier_;
  WarpsFirInterpolator<8, kWarpsOversampling> upsample_modulator_;
  WarpsFirDecimator<48, kWarpsOversampling> downsample_;
  WarpsVocoder vocoder_;
  WarpsFrequencyShifter shifter_;
  float output_gain_ = 1.0f;
  float fm_[kWarpsMaxBlock];
  float carrier_[kWarpsMaxBlock];
  float modulator_[kWarpsMaxBlock];
  float aux_[kWarpsMaxBlock];
  float carrier_6x_[kWarpsOversampling * kWarpsMaxBlock];
  float modulator_6x_[kWarpsOversampling * kWarpsMaxBlock];
};

}  // namespace fent::warps
