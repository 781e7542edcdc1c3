// The two saturating shapes the rack uses on feedback paths and the master.
#pragma once

#include "core/dsp/Float4.h"

namespace fent {

// x(27 + x^2) / (27 + 9x^2): unity slope at 0, unbounded for large |x|.
inline float SoftLimit(float x) {
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// SoftLimit lane by lane.
inline Float4 SoftLimit(Float4 x) {
  const Float4 x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// SoftLimit held to +-1 beyond +-3 (where the curve reaches +-1 flat).
// A NaN passes through unchanged; callers keep their inputs finite.
inline float SoftClip(float x) {
  if (x > 3.0f) return 1.0f;
  if (x < -3.0f) return -1.0f;
  return SoftLimit(x);
}

}  // namespace fent
