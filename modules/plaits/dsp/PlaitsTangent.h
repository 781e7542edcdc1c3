// Polynomial stand-ins for tan(pi * f), the frequency warp of the filters.
// Both are meant for 0 <= f <= 0.25 (a quarter of the sample rate).
#pragma once

namespace fent::plaits {

enum class PlaitsTangent { kFast, kAccurate };

inline float PlaitsTanFast(float f) { return f * (3.14159265f + 11.583945f * f * f); }

inline float PlaitsTanAccurate(float f) {
  const float f2 = f * f;
  return f * (3.14159265f + f2 * (10.108047f + 55.787388f * f2));
}

inline float PlaitsTan(float f, PlaitsTangent approximation) {
  return approximation == PlaitsTangent::kFast ? PlaitsTanFast(f) : PlaitsTanAccurate(f);
}

}  // namespace fent::plaits
