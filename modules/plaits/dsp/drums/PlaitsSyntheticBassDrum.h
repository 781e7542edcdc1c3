// A digital kick: a sine bent towards a rough triangle with a pitch envelope,
// through a transistor-like amplitude stage, with a click and attack noise.
// Sustained, it is the shaped sine at a steady level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/dsp/PlaitsSvf.h"

namespace fent::plaits {

class PlaitsSyntheticBassDrum {
 public:
  void Init();
  // dirtiness: phase noise 0..1; fm_amount: depth of the pitch envelope;
  // fm_decay: its length 0..1.
  void Render(bool sustain, bool strike, float accent, float f0, float tone, float decay,
              float dirtiness, float fm_amount, float fm_decay, float* out, size_t size);

 private:
  float Shape(float phase, float dirtiness) const;

  float f0_ = 0.0f;
  float phase_ = 0.0f;
  float phase_noise_ = 0.0f;
  float fm_ = 0.0f;
  float fm_lp_ = 0.0f;
  float body_env_ = 0.0f;
  float body_env_lp_ = 0.0f;
  float transient_env_ = 0.0f;
  float transient_env_lp_ = 0.0f;
  float sustain_gain_ = 0.0f;
  float tone_lp_ = 0.0f;
  float click_level_ = 0.0f;
  float click_hp_ = 0.0f;
  PlaitsSvf click_lp_;
  float noise_lp_ = 0.0f;
  float noise_hp_ = 0.0f;
  int32_t body_env_hold_ = 0;
  int32_t fm_hold_ = 0;
};

}  // namespace fent::plaits
