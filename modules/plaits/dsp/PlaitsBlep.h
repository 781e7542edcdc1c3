// Band-limited corrections for a discontinuity that happened a fraction t
// (0..1) of a sample before the current sample instant: a step (jump of +1)
// or a change of slope (+1 per sample). The oscillators add the "this" part to
// the current sample and carry the "next" part to the following one.
#pragma once

namespace fent::plaits {

inline float PlaitsThisStepCorrection(float t) { return 0.5f * t * t; }

inline float PlaitsNextStepCorrection(float t) {
  const float u = 1.0f - t;
  return -0.5f * u * u;
}

// N(x) = 0.1875 - x/2 + 1.5 (x/2)^2 - (x/2)^4
inline float PlaitsSlopeKernel(float x) {
  const float h = 0.5f * x;
  const float h2 = h * h;
  return 0.1875f - h + 1.5f * h2 - h2 * h2;
}

inline float PlaitsThisSlopeCorrection(float t) { return PlaitsSlopeKernel(1.0f - t); }
inline float PlaitsNextSlopeCorrection(float t) { return PlaitsSlopeKernel(t); }

}  // namespace fent::plaits
