// A digital snare: two detuned, slightly square sines with a pitch envelope
// and an optional ring-mod coupling (the drum), plus filtered noise with a
// hold-then-decay envelope (the snares).
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/dsp/PlaitsOnePole.h"
#include "modules/plaits/dsp/PlaitsSvf.h"

namespace fent::plaits {

class PlaitsSyntheticSnareDrum {
 public:
  void Init();
  // fm_amount: pitch sweep and coupling 0..1; snappy: drum/snare balance.
  void Render(bool sustain, bool strike, float accent, float f0, float fm_amount, float decay,
              float snappy, float* out, size_t size);

 private:
  float phase_[2] = {};
  float drum_amplitude_ = 0.0f;
  float snare_amplitude_ = 0.0f;
  float fm_ = 0.0f;
  float sustain_gain_ = 0.0f;
  int32_t hold_counter_ = 0;
  PlaitsOnePole drum_lp_;
  PlaitsOnePole snare_hp_;
  PlaitsSvf snare_lp_;
};

}  // namespace fent::plaits
