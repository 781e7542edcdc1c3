// The vocoder's output limiter: a peak follower (fast up, very slow down)
// scales loud passages toward 1/1.4 of full scale, then a soft curve rounds
// what is left. Quiet signals pass at 1.12 times their level.
//
// Threads: the voice's rendering thread only.
#pragma once

#include <cmath>

#include "core/dsp/SoftClip.h"

namespace fent::warps {

class WarpsLimiter {
 public:
  void Init() { peak_ = 0.5f; }

  void Process(float* x, int n) {
    float peak = peak_;
    for (int i = 0; i < n; ++i) {
      const float u = std::fabs(1.4f * x[i]) - peak;
      peak += (u > 0.0f ? 0.05f : 0.00002f) * u;
      const float y = 1.12f * x[i] * (peak > 1.0f ? 1.0f / peak : 1.0f);
      x[i] = SoftLimit(y);
    }
    peak_ = peak;
  }

  float peak() const { return peak_; }

 private:
  float peak_ = 0.5f;
};

}  // namespace fent::warps
