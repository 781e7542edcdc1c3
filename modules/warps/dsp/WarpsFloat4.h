// Four floats in one vector register, for loops that run four independent
// sums side by side. Plain lane-wise arithmetic: each lane rounds exactly
// as the same scalar expression would.
#pragma once

#include <cstdint>
#include <cstring>

namespace fent::warps {

using WarpsFloat4 = float __attribute__((vector_size(16)));
// Comparisons of two WarpsFloat4 give all-ones or all-zero lanes of this.
using WarpsInt4 = int32_t __attribute__((vector_size(16)));

inline WarpsFloat4 WarpsLoad4(const float* p) {
  WarpsFloat4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void WarpsStore4(float* p, WarpsFloat4 v) { std::memcpy(p, &v, sizeof v); }

inline WarpsFloat4 WarpsSplat4(float x) { return WarpsFloat4{x, x, x, x}; }

// |x| lane by lane, like std::fabs: only the sign bit is cleared.
inline WarpsFloat4 WarpsAbs4(WarpsFloat4 x) {
  return reinterpret_cast<WarpsFloat4>(reinterpret_cast<WarpsInt4>(x) & 0x7FFFFFFF);
}

// SaturateInt16 lane by lane: held to -32768..32767, NaN to 0, the rest
// truncated toward zero.
inline WarpsInt4 WarpsSaturateInt16x4(WarpsFloat4 scaled) {
  const WarpsFloat4 top = WarpsSplat4(32767.0f), bottom = WarpsSplat4(-32768.0f);
  WarpsFloat4 held = scaled >= top ? top : scaled;
  held = scaled <= bottom ? bottom : held;
  held = scaled == scaled ? held : WarpsSplat4(0.0f);
  return __builtin_convertvector(held, WarpsInt4);
}

// x * (27 + x^2) / (27 + 9 x^2) lane by lane, as SoftLimit.
inline WarpsFloat4 WarpsSoftLimit4(WarpsFloat4 x) {
  const WarpsFloat4 x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Turns rows a, b, c, d into columns: afterwards a holds lane 0 of each,
// b lane 1, c lane 2, d lane 3.
inline void WarpsTranspose4(WarpsFloat4& a, WarpsFloat4& b, WarpsFloat4& c, WarpsFloat4& d) {
  const WarpsFloat4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const WarpsFloat4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const WarpsFloat4 cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const WarpsFloat4 cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

}  // namespace fent::warps
