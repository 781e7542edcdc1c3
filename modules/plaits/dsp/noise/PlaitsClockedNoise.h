// Sample-and-hold noise: a random value held for each period of a clock,
// band-limited where it changes. From a quarter of the sample rate upward the
// output blends into plain white noise, reaching it at half the rate.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsClockedNoise {
 public:
  void Init();
  // sync: start a new value at the first sample. frequency: clock in cycles
  // per sample, held to 0..1 and ramped from the previous block's value.
  void Render(bool sync, float frequency, float* out, size_t size);

 private:
  float phase_ = 0.0f;
  float sample_ = 0.0f;
  float next_sample_ = 0.0f;
  float frequency_ = 0.001f;
};

}  // namespace fent::plaits
