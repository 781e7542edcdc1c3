// The output stage of one plaits channel: an optional limiter, the low-pass
// gate (a filter-plus-VCA whose gain ramps across the call) and the
// conversion to negated, saturated 16-bit samples.
#pragma once

#include <cstddef>

#include "modules/plaits/PlaitsPatch.h"
#include "modules/plaits/dsp/PlaitsSvf.h"

namespace fent::plaits {

class PlaitsPostProcessor {
 public:
  void Init() {
    limiter_peak_ = 0.5f;
    previous_gain_ = 0.0f;
    filter_.Init();
  }

  // Writes channel (out or aux) of frames[0..size). A negative gain runs the
  // limiter with pre-gain |gain| first, writing the limited signal back into in.
  void Process(bool bypass_lpg, float* in, PlaitsFrame* frames, int16_t PlaitsFrame::*channel,
               size_t size, float gain, float lpg_gain, float lpg_frequency, float lpg_hf_bleed);

  // In place of Process while nobody listens to this channel: nothing is
  // computed; the gate's gain is followed and the filter emptied, so the
  // channel comes back without a jump in gain.
  void Rest(bool bypass_lpg, float gain, float lpg_gain) {
    if (!bypass_lpg) previous_gain_ = (gain < 0.0f ? 1.0f : gain) * -32767.0f * lpg_gain;
    filter_.Init();
  }

  void ResetLimiter() { limiter_peak_ = 0.5f; }
  float limiter_peak() const { return limiter_peak_; }

 private:
  float limiter_peak_ = 0.5f;
  float previous_gain_ = 0.0f;
  PlaitsSvf filter_;
};

}  // namespace fent::plaits
