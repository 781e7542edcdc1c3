/*
 * Builds and runs the four-stage envelope. SetOperator or SetPitch turns patch rates and levels
 * into target levels and per-stage phase increments. Step walks the stages with the gate, and
 * ValueAt computes the same shape directly from a time. Each stage interpolates from where the
 * previous one ended to its own level as phase goes 0..1. Stage 2 holds at phase 1 while the gate
 * stays high, and stage 3 holds at its end level. Init sets the scale that the setters multiply
 * in, so it must come first.
 */
#include "modules/plaits/fm/SixOpEnvelope.h"

#include <algorithm>
#include <cmath>

namespace fent::plaits {
namespace {

// Below this level an operator is inaudible; rising segments start there so
// an attack from silence is not spent crawling through nothing.
constexpr float kRiseFloor = 6.7f;

float OperatorRateIncrement(int rate) {
  // Rate 99 gives m = 4059 >> 6 = 63 and (4 + 3) << 17 = 917504, about 0.0547 per sample before
  // scaling. Every 4 steps of m double the increment.
  const int m = (rate * 41) >> 6;
  return static_cast<float>((4 + (m & 3)) << (2 + m / 4)) / 16777216.0f;
}

float PitchRateIncrement(int rate) {
  const float r = static_cast<float>(rate) * 0.01f;
  // Rate 0 gives 1 / 939330, about 1.06e-6 per sample; rate 99 gives about 2.6e-4.
  return (1.0f + 192.0f * r * (r * r * r * r + 0.3333f)) / (21.3f * 44100.0f);
}

}  // namespace

int SixOpLevelCurve(int value) {
  // For example, 99 maps to 127, 17 to 44, 10 to (26 * 10) / 8 = 32 and 0 to 0.
  if (value > 19) return value + 28;
  if (value < 15) return (36 - value) * value / 8;
  return value + 27;
}

void SixOpEnvelope::Init(float scale, bool operator_curve) {
  stage_ = 3;
  phase_ = 1.0f;
  start_ = 0.0f;
  for (float& i : increment_) i = 0.001f;
  level_[0] = 1.0f;
  level_[1] = 0.5f;
  level_[2] = 0.25f;
  level_[3] = 0.0f;
  scale_ = scale;
  operator_curve_ = operator_curve;
}

void SixOpEnvelope::SetOperator(const uint8_t rates[4], const uint8_t levels[4],
                                int output_level) {
  for (int k = 0; k < 4; ++k) {
    // Level 99 gives 127, rounded down to the even value 126. With output level 127, c = 253 and
    // the level is (253 - 133) × 0.125 = 15. Anything below 134 sits at the 0.0625 floor.
    const int c = (SixOpLevelCurve(levels[k]) & ~1) + output_level;
    level_[k] = c < 134 ? 0.0625f : static_cast<float>(c - 133) * 0.125f;
  }
  for (int k = 0; k < 4; ++k) {
    const float from = level_[(k + 3) & 3];
    const float to = level_[k];
    const float base = OperatorRateIncrement(rates[k]);
    float increment;
    if (from == to) {
      increment = base * 0.6f;
      // A stage 0 whose patch level is 0 and whose level does not change runs 20 times faster.
      if (k == 0 && levels[0] == 0) increment *= 20.0f;
    } else if (from > to) {
      // Dividing by the distance keeps a constant level slope, so a larger drop takes
      // proportionally longer.
      increment = base / (from - to);
    } else {
      const float f = std::max(from, kRiseFloor);
      const float t = std::max(to, kRiseFloor);
      // When both ends are at or below the floor there is nothing to rise through, so the stage
      // completes in one step.
      increment = f == t ? 1.0f : base * 7.2f / (t - f);
    }
    increment_[k] = increment * scale_;
  }
}

void SixOpEnvelope::SetPitch(const uint8_t rates[4], const uint8_t levels[4]) {
  for (int k = 0; k < 4; ++k) {
    const float l = (static_cast<float>(levels[k]) - 50.0f) / 32.0f;
    const float t = std::max(std::fabs(l + 0.02f) - 1.0f, 0.0f);
    // Levels near 50 map linearly, and the curve steepens beyond about ±1 octave: 99 gives about
    // 4.0 octaves and 0 about -4.0.
    level_[k] = l * (1.0f + 5.3056f * t * t);
  }
  for (int k = 0; k < 4; ++k) {
    const float from = level_[(k + 3) & 3];
    const float to = level_[k];
    const float p = PitchRateIncrement(rates[k]);
    float increment;
    if (from == to) {
      // A flat pitch stage passes at a fixed 0.2 per sample, except the release, which keeps its
      // own rate.
      increment = k == 3 ? p : 0.2f;
    } else {
      increment = p / std::fabs(to - from);
    }
    increment_[k] = increment * scale_;
  }
}

float SixOpEnvelope::Interpolate(float from, float to, float phase) const {
  if (operator_curve_ && from < to) {
    const float f = std::max(from, kRiseFloor);
    const float t = std::max(to, kRiseFloor);
    // The rise leaves at 1.667 times the linear slope and ends exactly at t; phase 0.5 is two
    // thirds of the way.
    return f + (t - f) * phase * (1.6666675f - 0.666667f * phase);
  }
  return from + (to - from) * phase;
}

float SixOpEnvelope::Step(bool gate, float step, float attack_decay_scale,
                          float release_scale) {
  if (!gate && stage_ != 3) {
    // Both release and retrigger start from the current value, so the output does not jump.
    start_ = Value();
    stage_ = 3;
    phase_ = 0.0f;
  } else if (gate && stage_ == 3) {
    start_ = Value();
    stage_ = 0;
    phase_ = 0.0f;
  }
  phase_ += step * (gate ? attack_decay_scale : release_scale) * increment_[stage_];
  if (phase_ >= 1.0f) {
    if (stage_ < 2) {
      ++stage_;
      phase_ = 0.0f;
    } else {
      phase_ = 1.0f;
    }
    // The next stage then starts from the previous stage's target. A stage held at phase 1 already
    // sits at that value.
    start_ = kPreviousLevel;
  }
  return Value();
}

float SixOpEnvelope::ValueAt(float t, float release_time) const {
  // Value before the release, reached by running stages 0..2 from level[3].
  auto held = [this](float time) {
    for (int stage = 0; stage < 3; ++stage) {
      const float duration = 1.0f / increment_[stage];
      // Each stage lasts 1 / increment samples with no attack, decay or release scaling. This
      // agrees with Step only when those scales are 1.
      if (time < duration) {
        return ValueAtPhase(stage, time * increment_[stage], kPreviousLevel);
      }
      time -= duration;
    }
    return level_[2];
  };
  if (t < release_time) return held(t);
  const float d = increment_[3] * (t - release_time);
  if (d >= 1.0f) return level_[3];
  // The release interpolates from the value held when the gate fell.
  return Interpolate(held(release_time), level_[3], d);
}

}  // namespace fent::plaits
