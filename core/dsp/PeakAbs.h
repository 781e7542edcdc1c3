// The largest magnitude in two blocks of finite samples (0 for an empty or
// silent pair).
#pragma once

#include <cstdint>
#include <cstring>

namespace fent {

// The bit patterns of non-negative finite floats order like their values, so
// the maximum is taken on the magnitudes' bits: an integer maximum
// vectorises, where a float one would not (its NaN and signed-zero rules keep
// the compiler from reordering it). Magnitude bits also make -0 count as 0.
inline float PeakAbs(const float* __restrict a, const float* __restrict b, int n) {
  int32_t peak = 0;
  for (int i = 0; i < n; ++i) {
    int32_t x;
    int32_t y;
    std::memcpy(&x, &a[i], sizeof x);
    std::memcpy(&y, &b[i], sizeof y);
    x &= 0x7FFFFFFF;
    y &= 0x7FFFFFFF;
    peak = peak < x ? x : peak;
    peak = peak < y ? y : peak;
  }
  float result;
  std::memcpy(&result, &peak, sizeof result);
  return result;
}

}  // namespace fent
