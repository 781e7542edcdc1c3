// Picks one of n choices from a continuous value, with hysteresis against the
// last result so a knob resting on a boundary does not chatter.
#pragma once

#include <cstdint>

namespace fent::plaits {

class PlaitsHysteresisQuantizer {
 public:
  void Init(int steps, float hysteresis, float scale, float offset) {
    steps_ = steps;
    hysteresis_ = hysteresis;
    scale_ = scale;
    offset_ = offset;
    value_ = 0;
  }

  // v = x * scale + offset + base, rounded with hysteresis towards the last
  // result and held to 0..steps-1.
  int Process(int base, float x) {
    const float v = x * scale_ + offset_ + static_cast<float>(base);
    const float h = v > static_cast<float>(value_) ? -hysteresis_ : hysteresis_;
    const float q = Truncate(v + 0.5f + h);
    int result = 0;
    if (q >= static_cast<float>(steps_ - 1)) {
      result = steps_ - 1;
    } else if (q > 0.0f) {  // false for NaN
      result = static_cast<int>(q);
    }
    value_ = result;
    return result;
  }

  int value() const { return value_; }
  int steps() const { return steps_; }

 private:
  // Truncation toward zero that stays a float, so huge values and NaN never
  // reach an integer conversion.
  static float Truncate(float x) {
    if (!(x > -8388608.0f && x < 8388608.0f)) return x;
    return static_cast<float>(static_cast<int32_t>(x));
  }

  int32_t steps_ = 1;
  float hysteresis_ = 0.0f;
  float scale_ = 0.0f;
  float offset_ = 0.0f;
  int32_t value_ = 0;
};

}  // namespace fent::plaits
