// The vactrol-like envelope of the low-pass gate: a strike ramps it open over
// a number of calls that falls as the pitch rises, then it closes with a
// coefficient blended from a short decay (gate fully open) to a longer tail
// (nearly closed). It sets the gate's gain, filter frequency and the share of
// unfiltered signal (hf bleed). One step per call.
#pragma once

#include <algorithm>

#include "core/dsp/SemitoneRatio.h"

namespace fent::plaits {

class PlaitsLpgEnvelope {
 public:
  void Init() {
    vactrol_state_ = 0.0f;
    gain_ = 1.0f;
    frequency_ = 0.5f;
    hf_bleed_ = 0.0f;
    ramp_up_ = false;
  }

  // The gate is bypassed: fully open, unfiltered.
  void Bypass() { Init(); }

  void Trigger() { ramp_up_ = true; }

  // level: the continuous level input when use_level, else the gate follows
  // its own strike ramp, whose speed follows note.
  void Process(float decay, float lpg_colour, float note, bool use_level, float level) {
    const float short_decay = 0.05f * SemitonesToRatio(-96.0f * decay);
    const float decay_tail =
        0.005f * SemitonesToRatio(12.0f * lpg_colour - 72.0f * decay) - short_decay;

    float input = 0.0f;
    if (use_level) {
      input = level;
    } else if (ramp_up_) {
      vactrol_state_ +=
          0.006893334f * SemitonesToRatio(std::clamp(note - 9.0f, -128.0f, 127.0f));
      if (vactrol_state_ >= 1.0f) {
        vactrol_state_ = 1.0f;
        ramp_up_ = false;
        input = 0.0f;
      } else {
        input = vactrol_state_;
      }
    }

    const float v = vactrol_state_;
    const float error = input - v;
    const float v2 = v * v;
    const float p = v2 * v2;
    const float tail = (1.0f - v) * (1.0f - v);
    const float coefficient = error > 0.0f ? 0.6f : short_decay + (1.0f - p) * decay_tail;
    vactrol_state_ = v + coefficient * error;

    gain_ = vactrol_state_;
    frequency_ = 0.003f + 0.04f * lpg_colour + 0.3f * p;
    hf_bleed_ = lpg_colour * lpg_colour * (tail + (1.0f - tail) * lpg_colour);
  }

  float gain() const { return gain_; }
  float frequency() const { return frequency_; }
  float hf_bleed() const { return hf_bleed_; }
  bool ramp_up() const { return ramp_up_; }

 private:
  float vactrol_state_ = 0.0f;
  float gain_ = 1.0f;
  float frequency_ = 0.5f;
  float hf_bleed_ = 0.0f;
  bool ramp_up_ = false;
};

}  // namespace fent::plaits
