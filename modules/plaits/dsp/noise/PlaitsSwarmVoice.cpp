/*
 * Renders one swarm voice per block. Render advances a random-step envelope whose phase wraps, or
 * restarts on a burst trigger, and calls Randomise to pick a new pitch point at each wrap. It then
 * works out a grain window or a glide position and passes one frequency and one amplitude to both
 * RenderSaw and RenderSine. Both sub-renderers add into their buffers rather than overwrite them.
 * They keep their oscillator state across calls and ramp frequency and amplitude over the block
 * through interpolators that write back into the fields. Init must run before the first Render.
 */
#include "modules/plaits/dsp/noise/PlaitsSwarmVoice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"

namespace fent::plaits {

void PlaitsSwarmVoice::Init(float rank) {
  rank_ = rank;
  from_ = 0.0f;
  interval_ = 1.0f;
  phase_ = 1.0f;
  rate_factor_ = 0.0f;
  amplitude_ = 0.5f;
  previous_size_ratio_ = 0.0f;
  smoothing_ = 0.0f;
  saw_phase_ = 0.0f;
  saw_next_sample_ = 0.0f;
  saw_frequency_ = 0.01f;
  saw_amplitude_ = 0.0f;
  sine_x_ = 1.0f;
  sine_y_ = 0.0f;
  sine_epsilon_ = 0.0f;
  sine_amplitude_ = 0.0f;
}

// The old end point becomes the new start, and interval_ is set so that from_ + interval_ lands on
// the fresh random value r1. In burst mode the rate shrinks to 0.8 + 0.2·r2 of its previous value
// each step, so a burst started at 16 slows down. Otherwise the rate is drawn anew as 0.5 +
// 1.5·r2.
void PlaitsSwarmVoice::Randomise(bool burst_mode) {
  from_ += interval_;
  const float r1 = SharedRandomState::GetFloat();
  const float r2 = SharedRandomState::GetFloat();
  interval_ = r1 - from_;
  rate_factor_ = burst_mode ? (0.8f + 0.2f * r2) * rate_factor_ : 0.5f + 1.5f * r2;
}

void PlaitsSwarmVoice::Render(float f0, float density, bool burst_mode, bool start_burst,
                              float spread, float size_ratio, float* out, float* aux,
                              size_t size) {
  // Grain envelope: a new random pitch step each time the phase wraps.
  if (start_burst) {
    // A burst restarts the envelope at mid-phase with rate 16; Randomise then scales that 16 down
    // in burst mode.
    phase_ = 0.5f;
    rate_factor_ = 16.0f;
    Randomise(burst_mode);
  } else {
    phase_ += density * rate_factor_;
    if (phase_ >= 1.0f) {
      // Dropping the integer part keeps the phase in [0, 1) even after an advance of more than one
      // (1.3 becomes 0.3). Only one Randomise happens per block, however many wraps.
      phase_ -= static_cast<float>(static_cast<int>(phase_));
      Randomise(burst_mode);
    }
  }

  // Raised-cosine window for grains; a crossing of the glide/grain boundary
  // makes the amplitude follow quickly for a few blocks.
  float target = 1.0f;
  if (size_ratio >= 1.0f) {
    // Larger size_ratio narrows the grain: with size_ratio 2, phases 0.25..0.75 map p across
    // -1..1, and outside that range p is clamped to the ends.
    const float p = std::clamp((phase_ - 0.5f) * size_ratio, -1.0f, 1.0f);
    float x = 0.5f * p + 0.25f;  // the window's phase, read modulo one turn
    // At p = 0, x is 0.25 and the sine is 1, so the target is 1. At p = ±1, x is 0.75 (or -0.25
    // wrapped to 0.75), so the target is 0.
    if (x < 0.0f) x += 1.0f;
    target = 0.5f * (PlaitsSine(x) + 1.0f);
  }
  // On a crossing, smoothing_ jumps to 0.5, so the follow rate 0.5 - smoothing_ starts near 0.025
  // and climbs back toward 0.5 as smoothing_ decays by 0.95 per block.
  if ((size_ratio < 1.0f) != (previous_size_ratio_ < 1.0f)) smoothing_ = 0.5f;
  previous_size_ratio_ = size_ratio;
  smoothing_ *= 0.95f;
  amplitude_ += (target - amplitude_) * (0.5f - smoothing_);

  // When gliding, e moves from from_ toward from_ + interval_ with the phase and is mapped by 2x -
  // 1. In grain mode, e holds the raw from_ for the whole grain.
  const float e = size_ratio < 1.0f ? 2.0f * (from_ + interval_ * phase_) - 1.0f : from_;
  // Example: spread 1, rank 1, e 0.5 gives 24 semitones up, times 1.2525 from the extra
  // rank-dependent detune.
  const float f = f0 * SemitonesToRatio(48.0f * e * spread * rank_) *
                  (1.0f + 0.25f * spread * rank_ * (rank_ + 0.01f));
  const float a = amplitude_ * 0.125f;
  // The saw is capped at 0.25 cycle per sample. The sine gets the uncapped f and silences itself
  // from 0.25 up.
  RenderSaw(std::min(f, 0.25f), a, out, size);
  RenderSine(f, a, aux, size);
}

void PlaitsSwarmVoice::RenderSaw(float frequency, float amplitude, float* out, size_t size) {
  PlaitsParameterInterpolator fm(&saw_frequency_, frequency, size);
  PlaitsParameterInterpolator am(&saw_amplitude_, amplitude, size);
  float phase = saw_phase_;
  float next_sample = saw_next_sample_;
  for (size_t i = 0; i < size; ++i) {
    const float f = fm.Next();
    float this_sample = next_sample;
    float next = 0.0f;
    phase += f;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = phase / f;
      // On a wrap, t is the fraction of this sample elapsed since the reset. The drop is smoothed
      // by taking 0.5·t² off this sample and carrying 0.5·(1 - t)² into the next.
      this_sample -= 0.5f * t * t;
      const float u = 1.0f - t;
      next = 0.5f * u * u;
    }
    // The naive ramp is held back one sample so the correction can reach both sides of the step.
    next_sample = phase + next;
    out[i] += (2.0f * this_sample - 1.0f) * am.Next();
  }
  saw_phase_ = phase;
  saw_next_sample_ = next_sample;
}

void PlaitsSwarmVoice::RenderSine(float frequency, float amplitude, float* aux, size_t size) {
  // Keep the rotating vector on the unit circle against rounding drift.
  const float norm = sine_x_ * sine_x_ + sine_y_ * sine_y_;
  // The vector is renormalised only when its squared length leaves (0.5, 2); a zero vector is left
  // untouched, avoiding division by zero.
  if ((norm <= 0.5f || norm >= 2.0f) && norm > 0.0f) {
    const float scale = 1.0f / std::sqrt(norm);
    sine_x_ *= scale;
    sine_y_ *= scale;
  }
  constexpr float kPi = std::numbers::pi_v<float>;
  const float g = std::min(frequency, 0.25f);
  const float epsilon = kPi * g * (2.0f - 1.0053097f * kPi * g * g);
  // The gain fades linearly to zero as the frequency approaches 0.25; at 0.125 it is half the
  // amplitude.
  const float gain = frequency >= 0.25f ? 0.0f : (1.0f - 4.0f * frequency) * amplitude;
  PlaitsParameterInterpolator em(&sine_epsilon_, epsilon, size);
  PlaitsParameterInterpolator am(&sine_amplitude_, gain, size);
  float x = sine_x_;
  float y = sine_y_;
  for (size_t i = 0; i < size; ++i) {
    const float eps = em.Next();
    // Updating x from the old y and then y from the new x keeps the rotation's amplitude from
    // growing; swapping the order changes that.
    x += eps * y;
    aux[i] += x * am.Next();
    y -= eps * x;
  }
  sine_x_ = x;
  sine_y_ = y;
}

}  // namespace fent::plaits
