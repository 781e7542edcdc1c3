// A knob-like control held to 0..1; NaN reads as 0.
#pragma once

#include <algorithm>

namespace fent::plaits {

inline float PlaitsUnit(float x) { return x > 0.0f ? std::min(x, 1.0f) : 0.0f; }

}  // namespace fent::plaits
