// Holds the trigger input back by four calls (96 frames), so a strike lands
// after the controls of the same note have settled.
#pragma once

#include <cstdint>

namespace fent::plaits {

class PlaitsTriggerDelay {
 public:
  static constexpr int kLength = 8;
  static constexpr int kDelay = 4;

  void Init() {
    for (float& v : ring_) v = 0.0f;
    write_position_ = 0;
  }

  // Stores x and returns the value stored kDelay calls ago.
  float Process(float x) {
    ring_[write_position_] = x;
    const float delayed = ring_[(write_position_ + kDelay) % kLength];
    write_position_ = (write_position_ + kLength - 1) % kLength;
    return delayed;
  }

 private:
  float ring_[kLength] = {};
  int32_t write_position_ = 0;
};

}  // namespace fent::plaits
