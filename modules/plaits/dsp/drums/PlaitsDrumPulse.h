// The trigger pulse of the analog drum circuits: a block of a fixed height
// for 48 samples (one less on the last), then an exponential fall.
#pragma once

#include <cstdint>

namespace fent::plaits {

class PlaitsDrumPulse {
 public:
  static constexpr int32_t kLength = 48;

  void Strike(float height) {
    remaining_ = kLength;
    height_ = height;
  }

  // One sample; decay: the fall per sample after the pulse.
  float Next(float decay) {
    if (remaining_ > 0) {
      --remaining_;
      value_ = remaining_ > 0 ? height_ : height_ - 1.0f;
    } else {
      value_ *= decay;
    }
    return value_;
  }

 private:
  int32_t remaining_ = 0;
  float value_ = 0.0f;
  float height_ = 0.0f;
};

}  // namespace fent::plaits
