// A sine carrier phase-modulated by a sine modulator at a quantised ratio,
// with feedback; depth and level follow two envelopes that a strum sets to
// full and that then decay by the damping. An input follower can drive the
// envelopes too (the rack feeds it silence).
#pragma once

#include <cstdint>

namespace fent::rings {

class RingsFmVoice {
 public:
  void Init();
  // Writes size samples of out and aux.
  void Process(const float* input, float* out, float* aux, int size);
  // A strum opens both envelopes.
  void Strike() {
    envelope1_ = 1.0f;
    envelope2_ = 1.0f;
  }

  float frequency = 220.0f / 48000.0f;
  float ratio = 0.5f;
  float brightness = 0.5f;
  float damping = 0.5f;
  float feedback = 0.0f;

  float level() const { return level_; }
  float modulator_frequency() const { return previous_modulator_frequency_; }

 private:
  float previous_frequency_ = 220.0f / 48000.0f;
  float previous_modulator_frequency_ = 220.0f / 48000.0f;
  float previous_brightness_ = 0.5f;
  float previous_feedback_ = 0.0f;
  float envelope1_ = 0.0f;
  float envelope2_ = 0.0f;
  float level_ = 0.0f;
  float depth_ = 0.0f;
  uint32_t carrier_phase_ = 0;
  uint32_t modulator_phase_ = 0;
  float last_output_ = 0.0f;
  // Follower: two Chamberlin filters and three level detectors.
  float b_lp_ = 0.0f, b_bp_ = 0.0f;
  float a_lp_ = 0.0f, a_bp_ = 0.0f;
  float low_ = 0.0f, high_ = 0.0f, full_ = 0.0f;
  float estimate_ = 0.0f;
};

}  // namespace fent::rings
