// Ramps a control linearly across one block: sample k of n uses
// kept + (k + 1) * (target - kept) / n, and the value reached is written back
// into the owner's kept value when the ramp goes out of scope.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsParameterInterpolator {
 public:
  PlaitsParameterInterpolator(float* kept, float target, size_t n)
      : kept_(kept),
        value_(*kept),
        increment_(n > 0 ? (target - *kept) / static_cast<float>(n) : 0.0f) {}
  ~PlaitsParameterInterpolator() { *kept_ = value_; }

  PlaitsParameterInterpolator(const PlaitsParameterInterpolator&) = delete;
  PlaitsParameterInterpolator& operator=(const PlaitsParameterInterpolator&) = delete;

  float Next() {
    value_ += increment_;
    return value_;
  }

  float value() const { return value_; }
  // True when Next() keeps returning value(): the target is reached, or so
  // close that each step rounds away (a ramp's sum of steps seldom lands on
  // its target exactly, so a held control is rarely off by exactly zero).
  bool still() const { return value_ + increment_ == value_; }
  // Whether a ramp from kept to target over n samples would be still.
  static bool Still(float kept, float target, size_t n) {
    return PlaitsParameterInterpolator(&kept, target, n).still();
  }
  // Change per sample: a value a fraction t of a sample back is
  // value() - t * increment().
  float increment() const { return increment_; }

 private:
  float* kept_;
  float value_;
  float increment_;
};

}  // namespace fent::plaits
