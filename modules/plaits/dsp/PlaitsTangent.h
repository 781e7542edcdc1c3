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

// Five terms, closer to tan(pi * f) further up: the filtered-noise and hi-hat
// filters sweep towards a third of the rate.
inline float PlaitsTanFiveTerm(float f) {
  const float f2 = f * f;
  return f * (3.14159265f +
              f2 * (10.335366f + f2 * (40.820698f + f2 * (161.2053f +
                                                          f2 * (86.462036f + f2 * 2799.8835f)))));
}

inline float PlaitsTan(float f, PlaitsTangent approximation) {
  return approximation == PlaitsTangent::kFast ? PlaitsTanFast(f) : PlaitsTanAccurate(f);
}

}  // namespace fent::plaits
