// Float to 16-bit delay-memory sample: truncation toward zero, saturating at
// the 16-bit limits instead of wrapping; a NaN stores silence. The caller has
// already multiplied by the memory's scale (4096 or 32768 per unit).
#pragma once

#include <cstdint>

namespace fent {

inline int16_t SaturateInt16(float scaled) {
  if (scaled >= 32767.0f) return 32767;
  if (scaled > -32768.0f) return static_cast<int16_t>(static_cast<int32_t>(scaled));
  if (scaled <= -32768.0f) return -32768;
  return 0;  // NaN
}

}  // namespace fent
