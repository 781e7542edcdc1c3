// Four-point Hermite interpolation: the value between y0 and y1 at fraction
// t, with ym1 before and y2 after them setting the slopes.
#pragma once

namespace fent::plaits {

inline float PlaitsHermite(float ym1, float y0, float y1, float y2, float t) {
  const float c = (y1 - ym1) * 0.5f;
  const float v = y0 - y1;
  const float w = c + v;
  const float a = w + v + (y2 - y0) * 0.5f;
  const float b_neg = w + a;
  return (((a * t) - b_neg) * t + c) * t + y0;
}

}  // namespace fent::plaits
