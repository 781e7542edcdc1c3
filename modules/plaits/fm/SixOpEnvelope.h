// Four-stage envelope of the six-operator voice: attack, decay, sustain
// (held while the gate is high) and release. Stepped a block at a time by
// the gate, or evaluated at a point in time for the drone mode. Operator
// envelopes rise along a curve on the internal level scale (levels are in
// eighths of a doubling); the pitch envelope (in octaves) is linear.
#pragma once

#include <cstdint>

namespace fent::plaits {

class SixOpEnvelope {
 public:
  // Stage start meaning "begin at the previous stage's level".
  static constexpr float kPreviousLevel = -100.0f;

  // scale: the factor that turns rates defined at 44.1 kHz into this rate.
  void Init(float scale, bool operator_curve);

  // From a patch's operator rates and levels (0..99) and its output level
  // on the internal scale.
  void SetOperator(const uint8_t rates[4], const uint8_t levels[4], int output_level);
  // From the pitch envelope's rates and levels (50 = no change), in octaves.
  void SetPitch(const uint8_t rates[4], const uint8_t levels[4]);

  // Moves by step samples with the gate; returns the new value.
  float Step(bool gate, float step, float attack_decay_scale, float release_scale);
  // The value t samples into a note whose gate falls at release_time.
  float ValueAt(float t, float release_time) const;

  float Value() const { return ValueAtPhase(stage_, phase_, start_); }
  int stage() const { return stage_; }
  float level(int k) const { return level_[k]; }
  float increment(int k) const { return increment_[k]; }

 private:
  float From(int stage, float start) const {
    return start == kPreviousLevel ? level_[(stage + 3) & 3] : start;
  }
  float Interpolate(float from, float to, float phase) const;
  float ValueAtPhase(int stage, float phase, float start) const {
    return Interpolate(From(stage, start), level_[stage], phase);
  }

  int32_t stage_ = 3;
  float phase_ = 1.0f;
  float start_ = 0.0f;
  float increment_[4] = {0.001f, 0.001f, 0.001f, 0.001f};
  float level_[4] = {1.0f, 0.5f, 0.25f, 0.0f};
  float scale_ = 1.0f;
  bool operator_curve_ = true;
};

// The 0..99 level scale bent into the internal one (0..127).
int SixOpLevelCurve(int value);

}  // namespace fent::plaits
