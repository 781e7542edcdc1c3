// 1/sqrt(x) from the float's bits and one Newton step (about 0.2% error),
// for per-bin and per-block gains where a library square root is not needed.
#pragma once

#include <bit>
#include <cstdint>

namespace fent {

inline float FastInverseSqrt(float x) {
  const uint32_t bits = 0x5F3759DFu - (std::bit_cast<uint32_t>(x) >> 1);
  const float y = std::bit_cast<float>(bits);
  return y * (1.5f - 0.5f * x * y * y);
}

}  // namespace fent
