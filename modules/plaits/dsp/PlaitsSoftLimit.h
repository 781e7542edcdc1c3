// Rational soft saturation: smooth up to +-3, flat at +-1 beyond.
#pragma once

namespace fent::plaits {

inline float PlaitsSoftLimit(float x) {
  if (x < -3.0f) return -1.0f;
  if (x > 3.0f) return 1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

}  // namespace fent::plaits
