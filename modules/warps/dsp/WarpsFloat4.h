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

}  // namespace fent::warps
