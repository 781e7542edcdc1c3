// The largest magnitude in two blocks of finite samples (0 for an empty or
// silent pair). Kept in eight running maxima side by side, which the
// compiler turns into vector compares; a maximum does not depend on the
// order it is taken in, so the result is that of a plain loop.
#pragma once

#include <cmath>

namespace fent {

inline float PeakAbs(const float* a, const float* b, int n) {
  constexpr int kLanes = 8;
  float lanes[kLanes] = {};
  int i = 0;
  for (; i + kLanes <= n; i += kLanes) {
    for (int k = 0; k < kLanes; ++k) {
      const float x = std::fabs(a[i + k]);
      const float y = std::fabs(b[i + k]);
      const float m = x > y ? x : y;
      lanes[k] = m > lanes[k] ? m : lanes[k];
    }
  }
  float peak = 0.0f;
  for (int k = 0; k < kLanes; ++k) peak = lanes[k] > peak ? lanes[k] : peak;
  for (; i < n; ++i) {
    const float x = std::fabs(a[i]);
    const float y = std::fabs(b[i]);
    const float m = x > y ? x : y;
    peak = m > peak ? m : peak;
  }
  return peak;
}

}  // namespace fent
