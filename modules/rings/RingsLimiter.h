// The output stage both rings parts end with: a slow peak follower lowers
// the gain of loud passages, then a soft clip.
#pragma once

namespace fent::rings {

class RingsLimiter {
 public:
  void Init() { envelope_ = 0.5f; }
  void Process(float* out, float* aux, int size, float pre_gain);
  float envelope() const { return envelope_; }

 private:
  float envelope_ = 0.5f;
};

}  // namespace fent::rings
