/*
 * Moves toward the target in two ways, a per-sample lowpass and a phase-shaped glide from
 * glide_start, and blends them by s.
 */
#include "core/modulation/marbles/MarblesStepSmoother.h"

#include <cmath>

#include "core/dsp/SemitoneRatio.h"

namespace fent {
namespace {

float Clamp01(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace

float MarblesStepSmoother::Process(const MarblesTables& tables, float target, float s, float p) {
  p = Clamp01(p);
  float delta = p - previous_phase_;
  // A ramp fall wraps: a phase going from 0.9 to 0.1 advances 0.2.
  if (delta < 0.0f) delta += 1.0f;
  previous_phase_ = p;

  float coefficient = 0.25f * delta * SemitonesToRatio(84.0f * (1.0f - s));
  if (coefficient > 1.0f) coefficient = 1.0f;
  // At s = 0 the coefficient reaches 1, so the smoothed value jumps straight to the target.
  if (s <= 0.05f) coefficient += (1.0f - coefficient) * (1.0f - 20.0f * s);
  smoothed_ += (target - smoothed_) * coefficient;

  const float index = 256.0f * p;
  const int i = index >= 256.0f ? 255 : static_cast<int>(index);
  // Reads phase_curve[i + 1], so the curve needs 257 points.
  const float c = tables.phase_curve[i] +
                  (tables.phase_curve[i + 1] - tables.phase_curve[i]) * (index - static_cast<float>(i));
  const float shaped = c + (p - c) * Clamp01(5.0f * (1.0f - s));
  glide_value = glide_start + shaped * (target - glide_start);

  // Pure lowpass for s up to 0.6, pure glide from 0.8 on.
  return smoothed_ + (glide_value - smoothed_) * Clamp01(5.0f * s - 3.0f);
}

}  // namespace fent
