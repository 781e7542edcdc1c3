/*
 * Renders a hard-synced square: a master phase at the played frequency resets a slave square
 * running at ratio times that frequency. Each sample advances both phases. On a master wrap it
 * computes where the slave stood at the reset, emits any slave edges before it and the drop caused
 * by the reset, then restarts the slave. Rising edges at 0.5 and falling edges at 1 are
 * band-limited with two-sample polynomial corrections, so output lags one sample through
 * next_sample_. high_ tracks the square's level between calls.
 */
#include "modules/plaits/dsp/oscillators/PlaitsSuperSquareOscillator.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {
namespace {

// Clamps to [0, 0.25]; NaN fails both comparisons and becomes 0.
inline float Limit(float f) { return f >= 0.25f ? 0.25f : (f > 0.0f ? f : 0.0f); }

}  // namespace

void PlaitsSuperSquareOscillator::Init() {
  master_phase_ = 0.0f;
  slave_phase_ = 0.0f;
  next_sample_ = 0.0f;
  high_ = false;
  master_frequency_ = 0.0f;
  slave_frequency_ = 0.01f;
}

void PlaitsSuperSquareOscillator::Render(float frequency, float shape, float* out, size_t size) {
  // Shape 0 gives a ratio of 0.51, shape 0.5 gives 1.0 from both sides, and shape 1 gives 1 +
  // 16·0.25 = 5.
  const float ratio = shape < 0.5f ? 0.51f + 0.98f * shape
                                   : 1.0f + 16.0f * (shape - 0.5f) * (shape - 0.5f);
  PlaitsParameterInterpolator master_fm(&master_frequency_, Limit(frequency), size);
  PlaitsParameterInterpolator slave_fm(&slave_frequency_, Limit(frequency * ratio), size);

  float master_phase = master_phase_;
  float slave_phase = slave_phase_;
  float next_sample = next_sample_;
  bool high = high_;
  for (size_t i = 0; i < size; ++i) {
    float this_sample = next_sample;
    next_sample = 0.0f;
    const float mf = master_fm.Next();
    const float sf = slave_fm.Next();

    bool reset = false;
    bool transition_during_reset = false;
    float reset_time = 0.0f;
    master_phase += mf;
    if (master_phase >= 1.0f) {
      master_phase -= 1.0f;
      reset_time = mf > 0.0f ? master_phase / mf : 0.0f;
      reset = true;
      // This is the slave's phase at the reset instant. A wrap or a crossing of 0.5 before that
      // instant means edges must still be emitted by the loop below.
      float slave_at_reset = slave_phase + (1.0f - reset_time) * sf;
      if (slave_at_reset >= 1.0f) {
        slave_at_reset -= 1.0f;
        transition_during_reset = true;
      }
      if (!high && slave_at_reset >= 0.5f) transition_during_reset = true;
      if (slave_at_reset >= 0.5f) {
        // A slave that is high at the reset drops to low there, which is corrected like a falling
        // edge.
        this_sample -= 0.5f * reset_time * reset_time;
        next_sample += 0.5f * (1.0f - reset_time) * (1.0f - reset_time);
      }
    }

    slave_phase += sf;
    if (!reset || transition_during_reset) {
      // The loop emits a rising edge at 0.5 and a falling one at 1, possibly both in one sample
      // when the slave is fast, and stops once the phase is below the next edge.
      while (sf > 0.0f) {
        if (!high) {
          if (slave_phase < 0.5f) break;
          const float t = (slave_phase - 0.5f) / sf;
          this_sample += 0.5f * t * t;
          next_sample -= 0.5f * (1.0f - t) * (1.0f - t);
          high = true;
        }
        if (slave_phase < 1.0f) break;
        slave_phase -= 1.0f;
        const float t = slave_phase / sf;
        this_sample -= 0.5f * t * t;
        next_sample += 0.5f * (1.0f - t) * (1.0f - t);
        high = false;
      }
    }
    if (reset) {
      // The slave restarts from zero at the reset instant and runs for the remaining part of the
      // sample.
      slave_phase = reset_time * sf;
      high = false;
    }
    next_sample += slave_phase >= 0.5f ? 1.0f : 0.0f;
    // The naive square is 0 or 1, scaled here to -1..1.
    out[i] = 2.0f * this_sample - 1.0f;
  }
  master_phase_ = master_phase;
  slave_phase_ = slave_phase;
  next_sample_ = next_sample;
  high_ = high;
}

}  // namespace fent::plaits
