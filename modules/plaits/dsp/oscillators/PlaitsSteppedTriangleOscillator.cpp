/*
 * Renders a 32-step triangle crossfaded into a smooth triangle by frequency, band-limiting both
 * the staircase jumps and the triangle's two corners. The phase, the current step and a flag that
 * arms the mid-cycle corner are carried between blocks. Each sample's naive value is stored in
 * next_sample_ and emitted one sample later, so corrections can touch both sides of an edge. The
 * frequency ramps across the block from the stored value.
 */
#include "modules/plaits/dsp/oscillators/PlaitsSteppedTriangleOscillator.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {

void PlaitsSteppedTriangleOscillator::Init() {
  phase_ = 0.0f;
  next_sample_ = 0.0f;
  step_ = 0;
  rising_corner_pending_ = true;
  frequency_ = 0.001f;
}

void PlaitsSteppedTriangleOscillator::Render(float* out, size_t size, float frequency) {
  // NaN or non-positive frequencies become 0, and the cap is 0.25.
  if (!(frequency > 0.0f)) frequency = 0.0f;
  PlaitsParameterInterpolator fm(&frequency_, std::min(frequency, 0.25f), size);

  float phase = phase_;
  float next_sample = next_sample_;
  int step = step_;
  bool pending = rising_corner_pending_;
  for (size_t i = 0; i < size; ++i) {
    const float f = fm.Next();
    phase += f;
    // smooth is 0 up to 1/64 and 1 from 2/64; for example, 1.5/64 gives 0.5.
    const float smooth = std::clamp(64.0f * f - 1.0f, 0.0f, 1.0f);
    // h scales the triangle to about 15, matching the staircase's top level.
    const float h = smooth * 14.999999f;
    // The triangle's slope is 2·f·h per sample, so each corner changes the slope by 4·f·h.
    const float corner = 4.0f * f * h;
    float this_sample = next_sample;
    next_sample = 0.0f;

    // The top corner at phase 0.5 is corrected once per cycle; the flag is re-armed at the wrap.
    if (pending && phase >= 0.5f) {
      if (corner != 0.0f) {
        const float t = (0.5f * phase - 0.25f) / f;
        const float u = 0.5f - t;
        this_sample += corner * ((u * u - 1.5f) * u * u + 0.3125f - t);
        next_sample = corner * ((t * t - 1.5f) * t * t + t - 0.1875f);
      }
      pending = false;
    }

    // The step index is floor(32·phase), 0..31; 32 signals a wrap.
    const int s = static_cast<int>(32.0f * phase);
    if (s != step) {
      const bool wrapped = s >= 32;
      if (wrapped) {
        phase -= 1.0f;
        step = s - 32;
      } else {
        step = s;
      }
      float jump = 0.0f;
      // Steps 1..15 rise one level and 17..31 fall one. Steps 0 and 16 repeat the previous level
      // (0 and 15), so they have no jump.
      if (step >= 1 && step <= 15) jump = 1.0f;
      if (step >= 17) jump = -1.0f;
      // The jumps fade with smooth, so the staircase edges vanish as the triangle takes over.
      jump *= 1.0f - smooth;
      if (jump != 0.0f && f > 0.0f) {
        const float t = (32.0f * phase - static_cast<float>(step)) / (32.0f * f);
        this_sample += 0.5f * jump * t * t;
        next_sample -= 0.5f * jump * (1.0f - t) * (1.0f - t);
      }
      if (wrapped) {
        if (corner != 0.0f) {
          const float t = 0.5f * phase / f;
          const float u = 0.5f - t;
          next_sample += corner * ((1.5f - t * t) * t * t + 0.1875f - t);
          this_sample += corner * ((1.5f - u * u) * u * u + t - 0.3125f);
        }
        pending = true;
      }
    }

    const float level = static_cast<float>(step < 16 ? step : 31 - step);
    const float triangle = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
    // Scaling by 2/15 and subtracting 1 maps levels 0..15 onto -1..1.
    out[i] = this_sample * 0.13333334f - 1.0f;
    next_sample += (1.0f - smooth) * level + h * triangle;
  }
  phase_ = phase;
  next_sample_ = next_sample;
  step_ = step;
  rising_corner_pending_ = pending;
}

}  // namespace fent::plaits
