/*
 * Adds a square and a saw into the caller's buffer. Both come from one phase ramp, and each edge
 * is smoothed by a polynomial correction shared between two samples. Both public calls run one
 * template: the interpolated form glides from the previous call's frequency, and the fixed form
 * uses the new frequency throughout. Phase, edge flag, pending samples, filter, last frequency and
 * gains persist between calls, so one object must render the consecutive blocks of a single
 * stream.
 */
#include "modules/rings/RingsStringSynthOscillator.h"

namespace fent::rings {

void RingsStringSynthOscillator::RenderInterpolated(float* out, int size, float frequency, float square_gain,
                                                    float saw_gain) {
  Run<true>(out, size, frequency, square_gain, saw_gain);
}

void RingsStringSynthOscillator::Render(float* out, int size, float frequency, float square_gain,
                                        float saw_gain) {
  Run<false>(out, size, frequency, square_gain, saw_gain);
}

template <bool kInterpolated>
void RingsStringSynthOscillator::Run(float* out, int size, float frequency, float square_gain, float saw_gain) {
  // The negated comparisons also reject NaN. A rejected call leaves all state, including the
  // stored gains, unchanged, so the next accepted call ramps from the old values.
  if (!(frequency < 0.25f) || !(frequency > 0.0f) || size <= 0) return;
  // The square's gain is scaled from 1 at 0.17 down to 0 at 0.25; at 0.21 it is halved.
  if (frequency >= 0.17f) square_gain *= 3.125f - 12.5f * frequency;
  const float inv = 1.0f / static_cast<float>(size);
  float f = kInterpolated ? frequency_ : frequency;
  const float f_step = kInterpolated ? (frequency - frequency_) * inv : 0.0f;
  float sq_gain = square_gain_;
  float sw_gain = saw_gain_;
  const float sq_step = (square_gain - sq_gain) * inv;
  const float sw_step = (saw_gain - sw_gain) * inv;
  float phase = phase_;
  bool high = high_;
  float next_square = next_square_;
  float next_saw = next_saw_;
  float filter = filter_;
  for (int i = 0; i < size; ++i) {
    f += f_step;
    sq_gain += sq_step;
    sw_gain += sw_step;
    float square_correction = 0.0f;
    float saw_correction = 0.0f;
    phase += f;
    if (!high && phase >= 0.5f) {
      // t is the fraction of this step past the edge: f 0.1 and phase 0.53 give 0.3. One part of
      // the correction goes into this sample's pending value and the rest into the next.
      const float t = (phase - 0.5f) / f;
      high = true;
      next_square += 0.5f * t * t;
      square_correction = -0.5f * (1.0f - t) * (1.0f - t);
    }
    if (phase >= 1.0f) {
      phase -= 1.0f;
      high = false;
      const float t = phase / f;
      next_square -= 0.5f * t * t;
      next_saw -= 0.5f * t * t;
      square_correction += 0.5f * (1.0f - t) * (1.0f - t);
      saw_correction = 0.5f * (1.0f - t) * (1.0f - t);
    }
    if constexpr (kInterpolated) {
      filter += 2.0f * f * (4.0f * next_square - 2.0f - filter);
      out[i] += filter * sq_gain + (2.0f * next_saw - 1.0f) * sw_gain;
    } else {
      const float w = 2.0f * next_square - 1.0f;
      filter += 2.0f * f * (w - filter);
      out[i] += 0.5f * sq_gain * (w - filter) + (2.0f * next_saw - 1.0f) * sw_gain;
    }
    // Each sample is emitted one iteration after it is computed, so an edge found in the next step
    // can still correct it.
    next_square = (phase >= 0.5f ? 1.0f : 0.0f) + square_correction;
    next_saw = phase + saw_correction;
  }
  phase_ = phase;
  high_ = high;
  next_square_ = next_square;
  next_saw_ = next_saw;
  filter_ = filter;
  frequency_ = frequency;
  square_gain_ = square_gain;
  saw_gain_ = saw_gain;
}

}  // namespace fent::rings
