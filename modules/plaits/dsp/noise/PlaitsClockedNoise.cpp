/*
 * Renders held random values with one sample of lookahead: each sample also computes the next
 * output. When the clock wraps inside a sample, the step to the new value is split between the
 * current and next outputs according to where the tick fell. Phase, held value and lookahead
 * persist across blocks.
 */
#include "modules/plaits/dsp/noise/PlaitsClockedNoise.h"

#include <algorithm>

#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {

void PlaitsClockedNoise::Init() {
  phase_ = 0.0f;
  sample_ = 0.0f;
  next_sample_ = 0.0f;
  frequency_ = 0.001f;
}

void PlaitsClockedNoise::Render(bool sync, float frequency, float* out, size_t size) {
  frequency = std::clamp(frequency, 0.0f, 1.0f);
  // std::clamp lets NaN through, since every comparison with it is false.
  if (!(frequency >= 0.0f)) frequency = 0.0f;  // NaN
  PlaitsParameterInterpolator fm(&frequency_, frequency, size);
  // A phase of 1 makes the first sample wrap at once and draw a new value.
  if (sync) phase_ = 1.0f;

  float next_sample = next_sample_;
  float sample = sample_;
  float phase = phase_;
  for (size_t i = 0; i < size; ++i) {
    float this_sample = next_sample;
    float next = 0.0f;
    const float f = fm.Next();
    const float raw = static_cast<float>(SharedRandomState::GetWord()) * (1.0f / 2147483648.0f) -
                      1.0f;
    const float raw_amount = std::clamp(4.0f * (f - 0.25f), 0.0f, 1.0f);
    phase += f;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      // t is how far this sample lies past the tick, as a fraction of a sample; t 0.5 adds an
      // eighth of the step now and takes an eighth off the next output.
      const float t = f > 0.0f ? phase / f : 0.0f;
      const float d = raw - sample;
      this_sample += 0.5f * d * t * t;
      const float u = 1.0f - t;
      next -= 0.5f * d * u * u;
      sample = raw;
    }
    next += sample;
    next_sample = next;
    // From f 0.25 to 0.5 the output fades linearly into the raw noise.
    out[i] = this_sample + raw_amount * (raw - this_sample);
  }
  next_sample_ = next_sample;
  sample_ = sample;
  phase_ = phase;
}

}  // namespace fent::plaits
