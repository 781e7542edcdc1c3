// Four lanes in one vector register (SSE or NEON) for loops that run four
// independent computations side by side: voices, channels, modes, frames.
// Plain lane-wise arithmetic: each lane rounds exactly as the same scalar
// expression would, so a vectorised path gives its scalar path's results
// bit for bit.
#pragma once

#include <cstdint>
#include <cstring>

namespace fent {

using Float4 = float __attribute__((vector_size(16)));
// Comparisons of two Float4 give all-ones or all-zero lanes of this.
using Int4 = int32_t __attribute__((vector_size(16)));
using Uint4 = uint32_t __attribute__((vector_size(16)));
using Short4 = int16_t __attribute__((vector_size(8)));
using Short8 = int16_t __attribute__((vector_size(16)));

inline Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store4(float* p, Float4 v) { std::memcpy(p, &v, sizeof v); }

inline Float4 Splat4(float x) { return Float4{x, x, x, x}; }

// |x| lane by lane, like std::fabs: only the sign bit is cleared.
inline Float4 Abs4(Float4 x) { return reinterpret_cast<Float4>(reinterpret_cast<Int4>(x) & 0x7FFFFFFF); }

// a < b ? a : b and a > b ? a : b lane by lane (a NaN in a gives b), in one
// instruction where the processor has it.
inline Float4 Min4(Float4 a, Float4 b) {
#if defined(__SSE__)
  return __builtin_ia32_minps(a, b);
#else
  return a < b ? a : b;
#endif
}
inline Float4 Max4(Float4 a, Float4 b) {
#if defined(__SSE__)
  return __builtin_ia32_maxps(a, b);
#else
  return a > b ? a : b;
#endif
}

// SaturateInt16 lane by lane: held to -32768..32767, NaN to 0, the rest
// truncated toward zero.
inline Int4 SaturateInt16x4(Float4 scaled) {
  const Float4 held = Max4(Min4(scaled, Splat4(32767.0f)), Splat4(-32768.0f));
  const Int4 whole = __builtin_convertvector(held, Int4);
  return scaled == scaled ? whole : Int4{0, 0, 0, 0};
}

// Turns rows a, b, c, d into columns: afterwards a holds lane 0 of each,
// b lane 1, c lane 2, d lane 3.
inline void Transpose4(Float4& a, Float4& b, Float4& c, Float4& d) {
  const Float4 ab_low = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const Float4 ab_high = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const Float4 cd_low = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const Float4 cd_high = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(ab_low, cd_low, 0, 1, 4, 5);
  b = __builtin_shufflevector(ab_low, cd_low, 2, 3, 6, 7);
  c = __builtin_shufflevector(ab_high, cd_high, 0, 1, 4, 5);
  d = __builtin_shufflevector(ab_high, cd_high, 2, 3, 6, 7);
}

}  // namespace fent
