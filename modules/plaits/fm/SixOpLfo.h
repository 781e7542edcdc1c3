// The six-operator voice's LFO: six waveforms, a delayed fade-in, and the
// pitch and amplitude modulation it hands the voice. Stepped per block while
// notes are triggered, or placed at a point of its timeline in drone mode.
#pragma once

#include <cstdint>

#include "modules/plaits/fm/Dx7Patch.h"

namespace fent::plaits {

class SixOpLfo {
 public:
  void Init(float sample_rate);
  // Speed, delay, depths, waveform and key sync from a patch.
  void Set(const Dx7Patch& patch);

  void Step(float samples);
  // Places the LFO t samples into its timeline.
  void SetTime(float t);

  void ResetPhase() { phase_ = 0.0f; }
  void ResetDelay() { delay_phase_ = 0.0f; }

  float pitch_mod() const { return pitch_mod_depth_ * (value_ - 0.5f) * DelayRamp(); }
  float amp_mod() const { return amp_mod_depth_ * (1.0f - value_) * DelayRamp(); }

  bool reset_phase() const { return reset_phase_ != 0; }
  float frequency() const { return frequency_; }
  float delay_increment(int i) const { return delay_increment_[i]; }
  float phase() const { return phase_; }
  float value() const { return value_; }

 private:
  float DelayRamp() const { return delay_phase_ < 0.5f ? 0.0f : 2.0f * delay_phase_ - 1.0f; }
  float WaveformValue() const;

  float phase_ = 0.0f;
  float frequency_ = 0.1f;
  float delay_phase_ = 0.0f;
  float delay_increment_[2] = {0.1f, 0.1f};
  float value_ = 0.0f;
  float random_value_ = 0.0f;
  float sample_period_ = 1.0f;
  float amp_mod_depth_ = 0.0f;
  float pitch_mod_depth_ = 0.0f;
  int32_t waveform_ = 0;
  uint8_t reset_phase_ = 0;
  int32_t cycles_ = 0;
};

}  // namespace fent::plaits
