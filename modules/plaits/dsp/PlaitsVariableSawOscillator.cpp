/*
 * Renders a notched saw that cross-fades into a triangle as waveshape rises. Each sample advances
 * the phase and checks for a crossing of the pulse width, where the wave jumps up, or of 1, where
 * it wraps. At a crossing it adds step and slope corrections, split between the current and the
 * following sample, then adds the plain waveform value to the following sample. The output
 * therefore lags by one sample. Phase, pending sample, high flag and the last control values carry
 * over between blocks in the members, which Init sets.
 */
#include "modules/plaits/dsp/PlaitsVariableSawOscillator.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsBlep.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {
namespace {

constexpr float kNotchDepth = 0.2f;

inline float NaiveSample(float p, float pw, float slope_up, float slope_down,
                         float triangle_amount, float notch_amount) {
  // Below pw this follows the phase; from pw to the wrap it holds at 1.2. So it jumps by 1.2 - pw
  // at pw and falls by the full 1.2 at the wrap.
  const float notch_saw = p < pw ? p : 1.0f + kNotchDepth;
  // Rises from 0 to 1 over 0..pw and falls back to 0 at p = 1. For example, pw 0.25 gives a rising
  // slope of 4 and a falling slope of 1/0.75.
  const float triangle = p < pw ? p * slope_up : 1.0f - (p - pw) * slope_down;
  return notch_saw * notch_amount + triangle * triangle_amount;
}

}  // namespace

void PlaitsVariableSawOscillator::Init() {
  phase_ = 0.0f;
  next_sample_ = 0.0f;
  previous_pulse_width_ = 0.5f;
  high_ = false;
  frequency_ = 0.01f;
  pulse_width_ = 0.5f;
  waveshape_ = 0.0f;
}

void PlaitsVariableSawOscillator::Render(float frequency, float pulse_width, float waveshape,
                                         float* out, size_t size) {
  frequency = std::min(frequency, 0.25f);
  if (frequency >= 0.25f) {
    pulse_width = 0.5f;
  } else {
    // Keeps each part of the cycle at least two samples long, so a single step crosses at most one
    // edge. For example, f 0.1 limits pw to 0.2..0.8. At the 0.25 cap both bounds meet at 0.5.
    pulse_width = std::clamp(pulse_width, frequency * 2.0f, 1.0f - 2.0f * frequency);
  }

  PlaitsParameterInterpolator fm(&frequency_, frequency, size);
  PlaitsParameterInterpolator pwm(&pulse_width_, pulse_width, size);
  PlaitsParameterInterpolator waveshape_modulation(&waveshape_, waveshape, size);

  float next_sample = next_sample_;
  float phase = phase_;
  bool high = high_;
  float previous_pw = previous_pulse_width_;

  for (size_t i = 0; i < size; ++i) {
    // Takes the value built during the previous iteration, which already holds any correction for
    // a crossing in that step.
    float this_sample = next_sample;
    next_sample = 0.0f;

    const float f = fm.Next();
    const float pw = pwm.Next();
    const float triangle_amount = waveshape_modulation.Next();
    const float notch_amount = 1.0f - triangle_amount;
    const float slope_up = 1.0f / pw;
    const float slope_down = 1.0f / (1.0f - pw);
    // At a triangle corner the slope changes from +slope_up to -slope_down. This is that change
    // per sample, weighted by how much triangle is in the mix.
    const float triangle_step = (slope_up + slope_down) * f * triangle_amount;

    phase += f;
    if (!high && phase >= pw) {
      // The fraction of this step that lies past pw. The divisor is how far the phase gained on a
      // moving pw during the step. For example, pw held at 0.5, f 0.1 and phase 0.53 give t = 0.3.
      const float t = (phase - pw) / (previous_pw - pw + f);
      const float notch = (1.0f + kNotchDepth - pw) * notch_amount;
      this_sample += notch * PlaitsThisStepCorrection(t);
      next_sample += notch * PlaitsNextStepCorrection(t);
      this_sample -= triangle_step * PlaitsThisSlopeCorrection(t);
      next_sample -= triangle_step * PlaitsNextSlopeCorrection(t);
      high = true;
    } else if (phase >= 1.0f) {
      phase -= 1.0f;
      // The overshoot past 1 over the step. For example, f 0.1 and phase 1.04 wrapped to 0.04 give
      // t = 0.4.
      const float t = phase / f;
      const float notch = (1.0f + kNotchDepth) * notch_amount;
      this_sample -= notch * PlaitsThisStepCorrection(t);
      next_sample -= notch * PlaitsNextStepCorrection(t);
      this_sample += triangle_step * PlaitsThisSlopeCorrection(t);
      next_sample += triangle_step * PlaitsNextSlopeCorrection(t);
      high = false;
    }

    next_sample += NaiveSample(phase, pw, slope_up, slope_down, triangle_amount, notch_amount);
    previous_pw = pw;
    // The naive range 0..1.2 maps to -0.833..1.167.
    out[i] = this_sample * 1.6666666f - 0.8333333f;  // (2 x - 1) / 1.2
  }

  next_sample_ = next_sample;
  phase_ = phase;
  high_ = high;
  previous_pulse_width_ = previous_pw;
}

}  // namespace fent::plaits
