/*
 * Turns per-sample gate flags into a phase ramp at p/q of the clock. Process walks the samples:
 * each rising edge closes the current entry of a 16-slot pulse ring. It then either restarts after
 * a stall, or updates audio-rate detection and predicts the next period with PredictNextPeriod.
 * Between edges it counts pulse durations and log-spaced buckets. On a falling edge with a steady
 * pulse width it re-aims the frequency at the next edge. The internal phase runs from 0 up to q
 * and the output is frac(ratio * phase). Init must run before Process, and Reset drops everything
 * learned.
 */
#include "core/modulation/marbles/RampExtractor.h"

#include <cmath>

namespace fent {
namespace {

// Fractional part in [0, 1), also for negative input: Frac(-0.25) is 0.75.
float Frac(float x) { return x - std::floor(x); }

}  // namespace

// The audio-rate threshold is a clock period of 320 samples or less. Reset then seeds all learned
// state.
void RampExtractor::Init(float max_frequency) {
  max_frequency_ = max_frequency;
  audio_rate_period_ = 320.0f;
  audio_rate_period_hysteresis_ = 320.0f;
  Reset();
}

void RampExtractor::Reset() {
  current_pulse_ = 0;
  // Every slot starts as a 4000-sample pulse at half width, so the first predictions and the width
  // check have consistent history.
  for (Pulse& p : pulses_) p = Pulse{2000, 4000, 1, 0.5f};
  next_bucket_ = 48.0f;
  for (float& x : period_table_) x = 0.0f;
  for (int i = 0; i < 13; ++i) {
    predicted_period_[i] = 4000.0f;
    prediction_accuracy_[i] = 0.0f;
  }
  average_pulse_width_ = 0.0f;
  train_phase_ = 0.0f;
  frequency_ = 0.0001f;
  max_train_phase_ = 0.999f;
  reset_frequency_ = 0.0f;
  target_frequency_ = 0.0001f;
  lp_coefficient_ = 0.5f;
  ratio_ = 1.0f;
  next_ratio_ = 1.0f;
  next_max_train_phase_ = 0.999f;
  reset_counter_ = 1;
  // Stall timeout used until an audio-rate target frequency sets a longer one.
  reset_interval_ = 96000;
  audio_rate_ = 0;
  audio_rate_pulses_ = 0;
  reset_pending_ = 0;
}

// Clears the slot that current_pulse_ points at, so it must be called after advancing the ring.
// Bucket counting restarts at 48 samples.
void RampExtractor::StartPulse() {
  Pulse& p = pulses_[current_pulse_];
  p.on_duration = 0;
  p.total_duration = 0;
  p.bucket = 0;
  next_bucket_ = 48.0f;
}

// Returns the mean of all 16 widths only when every one lies within ±tolerance of the current
// width, otherwise 0. Callers read 0 as "no steady width". With width 0.5 and tolerance 0.05,
// widths from 0.475 to 0.525 are accepted.
float RampExtractor::AveragePulseWidth(float tolerance) const {
  const float w = pulses_[current_pulse_].pulse_width;
  const float lo = w * (1.0f - tolerance);
  const float hi = w * (1.0f + tolerance);
  float sum = 0.0f;
  for (const Pulse& p : pulses_) {
    if (p.pulse_width < lo || p.pulse_width > hi) return 0.0f;
    sum += p.pulse_width;
  }
  return sum * (1.0f / 16.0f);
}

// Scores the predictors against the period that just ended, then refreshes them and returns the
// most trusted one. Predictor 1 is a smoothed average. Predictor 2 comes from the pattern table.
// Predictors 3..12 repeat the period 0..9 pulses back, with 3 being the period that just ended.
float RampExtractor::PredictNextPeriod() {
  const Pulse& current = pulses_[current_pulse_];
  const Pulse& previous = pulses_[(current_pulse_ + 15) % 16];
  const Pulse& before = pulses_[(current_pulse_ + 14) % 16];
  const float period = static_cast<float>(current.total_duration);

  for (int k = 1; k <= 12; ++k) {
    const float error = (predicted_period_[k] - period) / (period + 0.01f);
    // The accuracy target is 1/(1+100e²), so a 10% error gives 0.5. Trust rises by 10% of the gap
    // but falls by 50%, so a predictor that misses is dropped quickly.
    const float d = 1.0f / (1.0f + 100.0f * error * error) - prediction_accuracy_[k];
    prediction_accuracy_[k] += d * (d > 0.0f ? 0.1f : 0.5f);
  }

  predicted_period_[1] += (period - predicted_period_[1]) * 0.5f;
  // Pattern predictor: the period that followed the same pair of durations.
  float& learned = period_table_[(previous.bucket + 17u * before.bucket) & 255u];
  learned += (period - learned) * 0.5f;
  const float recalled = period_table_[(current.bucket + 17u * previous.bucket) & 255u];
  // A zero entry was never learned, so the predictor falls back to the last period.
  predicted_period_[2] = recalled != 0.0f ? recalled : period;
  for (int k = 3; k <= 12; ++k) {
    predicted_period_[k] =
        static_cast<float>(pulses_[(current_pulse_ + 16 - static_cast<uint64_t>(k - 3)) % 16].total_duration);
  }

  int best = 1;
  // Because the comparison uses >=, ties go to the higher index. After Reset all accuracies are 0,
  // so predictor 12 is chosen.
  for (int k = 1; k <= 12; ++k) {
    if (prediction_accuracy_[k] >= prediction_accuracy_[best]) best = k;
  }
  return predicted_period_[best];
}

void RampExtractor::Process(int p, int q, bool learn_pattern, bool& reset,
                            const uint8_t* gate_flags, float* ramp, int n) {
  // Clamping keeps q away from zero in the division: p=0, q=0 runs at ratio 1.
  if (p < 1) p = 1;
  if (q < 1) q = 1;
  const float ratio = static_cast<float>(p) / static_cast<float>(q);
  // The phase clamps at q. With ratio p/q the held ramp would read frac(p) = 0; with 0.9999 times
  // the ratio it reads just below 1 (for p=1: 0.9999).
  const float next_ratio = 0.9999f * ratio;
  // The request is latched until the next rising edge that is not a stall restart.
  if (reset) reset_pending_ = 1;

  for (int i = 0; i < n; ++i) {
    const uint8_t flags = gate_flags[i];
    if (flags & kGateRising) {
      const uint32_t t = pulses_[current_pulse_].total_duration;
      const float period = static_cast<float>(t);
      // The edge ends a pulse at least reset_interval_ long. The new interval is four times that
      // length, saturating near the top of uint32.
      if (t >= reset_interval_) {
        // The clock had stopped: start over from this edge.
        reset_interval_ = t < 0x40000000u ? 4 * t : 0xFFFFFFFFu;
        reset_frequency_ = 0.0f;
        train_phase_ = 0.0f;
        reset_counter_ = q;
        reset = true;
        StartPulse();
      } else {
        if (reset_pending_) {
          reset_counter_ = 1;
          reset_pending_ = 0;
        }
        // Audio-rate mode needs three edges in a row at 320 samples or less. Once active it
        // tolerates up to 352 (×1.1), and a single slower edge leaves it.
        if (period <= audio_rate_period_hysteresis_) {
          audio_rate_pulses_ = (audio_rate_pulses_ < 2 ? audio_rate_pulses_ : 2) + 1;
          audio_rate_ = audio_rate_pulses_ == 3;
          audio_rate_period_hysteresis_ = audio_rate_period_ * 1.1f;
        } else {
          audio_rate_pulses_ = 0;
          audio_rate_ = 0;
          audio_rate_period_hysteresis_ = audio_rate_period_;
        }

        if (audio_rate_) {
          average_pulse_width_ = 0.0f;
          const float safe_period = period > 1.0f ? period : 1.0f;
          target_frequency_ = ratio / safe_period;
          if (target_frequency_ > max_frequency_) target_frequency_ = max_frequency_;
          const float up = frequency_ * (1.02f + 2.0f / safe_period);
          const float down = frequency_ * (0.98f - 2.0f / safe_period);
          // If the target lands outside a band of about 2% (plus 2/period) around the current
          // frequency, or the ratio changed, the frequency jumps. Otherwise it is smoothed by
          // period×1e-5, capped at 0.1: a 100-sample period gives 0.001.
          if (target_frequency_ < down || target_frequency_ > up || ratio_ != ratio) {
            lp_coefficient_ = 1.0f;
          } else {
            lp_coefficient_ = period * 0.00001f < 0.1f ? period * 0.00001f : 0.1f;
          }
          ratio_ = ratio;
        } else {
          Pulse& pulse = pulses_[current_pulse_];
          // Pulse width is on/total. High times under 32 samples turn off the falling-edge
          // correction.
          pulse.pulse_width = t > 0 ? static_cast<float>(pulse.on_duration) / period : 0.5f;
          average_pulse_width_ = pulse.on_duration < 32 ? 0.0f : AveragePulseWidth(0.05f);
          const float predicted = PredictNextPeriod();
          frequency_ = 1.0f / (predicted > 1.0f ? predicted : 1.0f);
          --reset_counter_;
          if (reset_counter_ != 0) {
            // Mid-cycle the frequency is scaled by how much phase must be covered before the next
            // edge. With q=4, phase 0.8 and counter 3, left is 1.2, so the ramp speeds up to reach
            // 2.0 on time.
            const float left = (max_train_phase_ + 1.0f) -
                               (train_phase_ + static_cast<float>(reset_counter_));
            frequency_ *= left > 0.01f ? left : 0.01f;
          } else {
            // The ratio's cycle closes on this edge.
            next_ratio_ = next_ratio;
            next_max_train_phase_ = static_cast<float>(q);
            // With learning on and the phase short of its end, the ramp runs to the end in 16
            // samples. The crossing at the catch-up branch below then applies the new ratio and q.
            if (learn_pattern && train_phase_ < max_train_phase_) {
              // Finish the cycle within 16 samples.
              reset_counter_ = q;
              reset_frequency_ = (0.01f - train_phase_ + max_train_phase_) * 0.0625f;
            } else {
              // Otherwise the cycle restarts at phase 0 with the new ratio and q applied at once.
              reset_frequency_ = 0.0f;
              train_phase_ = 0.0f;
              ratio_ = next_ratio;
              max_train_phase_ = static_cast<float>(q);
              reset_counter_ = q;
            }
          }
        }
        // The stall timeout becomes four target periods, floored at 96000. target_frequency_
        // changes only in audio-rate mode; Reset's 0.0001 gives 40000, so the floor applies.
        const float interval = 4.0f / target_frequency_;
        reset_interval_ = interval > 96000.0f && interval < 4.0e9f
                              ? static_cast<uint32_t>(interval)
                              : 96000u;
        current_pulse_ = (current_pulse_ + 1) % 16;
        StartPulse();
      }
    }

    Pulse& pulse = pulses_[current_pulse_];
    // Saturating: a clock stopped for weeks must not look fast again.
    if (pulse.total_duration < 0xFFFFFFFFu) ++pulse.total_duration;
    if ((flags & kGateHigh) && pulse.on_duration < 0xFFFFFFFFu) ++pulse.on_duration;
    // Bucket boundaries grow by 2^(1/4) from 48 samples, so each bucket is a quarter octave of
    // duration. Bucket 4 starts at 96 samples.
    if (static_cast<float>(pulse.total_duration) >= next_bucket_) {
      ++pulse.bucket;
      next_bucket_ *= 1.1892071f;
    }

    // A steady width w lets the high time predict the low time, on×(1−w)/w. With w 0.5 and 100
    // samples high, the remaining phase is spread over the next 100 samples.
    if ((flags & kGateFalling) && average_pulse_width_ > 0.0f && average_pulse_width_ < 1.0f &&
        pulse.on_duration > 0) {
      const float w = average_pulse_width_;
      const float left =
          (max_train_phase_ + 1.0f) - (train_phase_ + static_cast<float>(reset_counter_));
      frequency_ = (left > 0.0f ? left : 0.0f) * w /
                   ((1.0f - w) * static_cast<float>(pulse.on_duration));
    }

    // At audio rate the phase simply wraps at 1; the ratio is already folded into the target
    // frequency.
    if (audio_rate_) {
      frequency_ += (target_frequency_ - frequency_) * lp_coefficient_;
      train_phase_ += frequency_;
      if (train_phase_ >= 1.0f) train_phase_ -= 1.0f;
      ramp[i] = train_phase_;
    } else if (reset_frequency_ != 0.0f) {
      train_phase_ += reset_frequency_;
      if (train_phase_ >= max_train_phase_) {
        train_phase_ = 0.0f;
        reset_frequency_ = 0.0f;
        ratio_ = next_ratio_;
        max_train_phase_ = next_max_train_phase_;
      }
      ramp[i] = Frac(ratio_ * train_phase_);
    } else {
      train_phase_ += frequency_;
      // The phase is held at the end so the ramp waits for the next edge instead of running past
      // it. It wraps only when the frequency equals max_frequency_ exactly.
      if (train_phase_ >= max_train_phase_) {
        if (frequency_ == max_frequency_) {
          train_phase_ -= max_train_phase_;
        } else {
          train_phase_ = max_train_phase_;
        }
      }
      ramp[i] = Frac(ratio_ * train_phase_);
    }
  }
}

}  // namespace fent
