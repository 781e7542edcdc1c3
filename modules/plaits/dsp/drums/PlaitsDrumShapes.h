// Small shaping curves shared by the drum models.
#pragma once

#include <cmath>

namespace fent::plaits {

// A diode's knee: passes positive input, squashes negative input.
inline float PlaitsDiode(float x) {
  return x >= 0.0f ? x : 1.4f * x / (1.0f + std::fabs(2.0f * x));
}

// A triangle through a rational saturator: a rough, slightly square sine of
// the phase 0..1 (offset moves the triangle before the saturator).
inline float PlaitsRoughSine(float phase, float offset) {
  const float t = 4.0f * (phase < 0.5f ? phase : 1.0f - phase) - offset;
  return 2.0f * t / (1.0f + std::fabs(t));
}

// phase wrapped into 0..1 whatever its sign.
inline float PlaitsWrapPhase(float phase) { return phase - std::floor(phase); }

}  // namespace fent::plaits
