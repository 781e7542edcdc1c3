/*
 * Renders three oscillator shapes from one templated loop that advances a phase each sample and
 * corrects each discontinuity with the PlaitsBlep step or slope terms. Output runs one sample
 * behind: each pass finishes the sample begun in the previous one, then starts the next with the
 * naive value at the new phase. For this reason next_sample_, phase_ and high_ carry over between
 * calls. Frequency and width glide across the block from the kept frequency_ and pulse_width_,
 * which the interpolators rewrite when Render returns.
 */
#include "modules/plaits/dsp/PlaitsOscillator.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsBlep.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {
namespace {

constexpr float kMinFrequency = 0.000001f;
constexpr float kMaxFrequency = 0.25f;

// NaN reads as the lowest frequency.
inline float ClampFrequency(float f) {
  if (!(f > kMinFrequency)) return kMinFrequency;
  return std::min(f, kMaxFrequency);
}

// Keeps both edges at least two samples apart from the cycle's ends.
inline float ClampWidth(float width, float f) {
  if (!(width == width)) width = 0.5f;
  // This needs f <= 0.25 so that the lower bound 2f never exceeds 1 - 2f, which is why
  // ClampFrequency runs first; at f = 0.25 both bounds are 0.5.
  return std::clamp(width, 2.0f * f, 1.0f - 2.0f * f);
}

}  // namespace

void PlaitsOscillator::Init() {
  phase_ = 0.5f;
  next_sample_ = 0.0f;
  state_1_ = 1.0f;
  state_2_ = 0.0f;
  high_ = true;
  frequency_ = 0.001f;
  pulse_width_ = 0.5f;
}

void PlaitsOscillator::RenderSlope(float frequency, float pulse_width, float* out, size_t size) {
  Render<Shape::kSlope>(frequency, pulse_width, out, size);
}

void PlaitsOscillator::RenderPulse(float frequency, float pulse_width, float* out, size_t size) {
  Render<Shape::kPulse>(frequency, pulse_width, out, size);
}

void PlaitsOscillator::RenderSaw(float frequency, float* out, size_t size) {
  Render<Shape::kSaw>(frequency, 0.5f, out, size);
}

template <PlaitsOscillator::Shape kShape>
void PlaitsOscillator::Render(float frequency, float pulse_width, float* out, size_t size) {
  frequency = ClampFrequency(frequency);
  pulse_width = ClampWidth(pulse_width, frequency);
  PlaitsParameterInterpolator fm(&frequency_, frequency, size);
  // The saw has no width; its kept width stays as it was.
  PlaitsParameterInterpolator pwm(&pulse_width_,
                                  kShape == Shape::kSaw ? pulse_width_ : pulse_width, size);

  float next_sample = next_sample_;
  float phase = phase_;
  bool high = high_;
  for (size_t i = 0; i < size; ++i) {
    float this_sample = next_sample;
    next_sample = 0.0f;
    const float f = fm.Next();
    const float pw = pwm.Next();
    phase += f;

    if constexpr (kShape == Shape::kSlope) {
      // Change of slope at each corner, per sample.
      const float slope_step = (1.0f / pw + 1.0f / (1.0f - pw)) * f;
      // high is set at the pw corner and cleared at the wrap, so each corner is corrected once per
      // cycle.
      if (!high && phase >= pw) {
        // t is how far before this instant the corner fell, in samples; phase 0.505, pw 0.5 and f
        // 0.01 give t = 0.5.
        const float t = (phase - pw) / f;
        this_sample -= slope_step * PlaitsThisSlopeCorrection(t);
        next_sample -= slope_step * PlaitsNextSlopeCorrection(t);
        high = true;
      }
      if (phase >= 1.0f) {
        phase -= 1.0f;
        const float t = phase / f;
        this_sample += slope_step * PlaitsThisSlopeCorrection(t);
        next_sample += slope_step * PlaitsNextSlopeCorrection(t);
        high = false;
      }
      // The naive triangle is 0 at the start of the cycle, 1 at pw, and back to 0 at the wrap.
      next_sample += phase < pw ? phase / pw : 1.0f - (phase - pw) / (1.0f - pw);
    } else if constexpr (kShape == Shape::kPulse) {
      if (!high && phase >= pw) {
        const float t = (phase - pw) / f;
        this_sample += PlaitsThisStepCorrection(t);
        next_sample += PlaitsNextStepCorrection(t);
        high = true;
      }
      if (phase >= 1.0f) {
        phase -= 1.0f;
        const float t = phase / f;
        this_sample -= PlaitsThisStepCorrection(t);
        next_sample -= PlaitsNextStepCorrection(t);
        high = false;
      }
      next_sample += phase < pw ? 0.0f : 1.0f;
    } else {
      if (phase >= 1.0f) {
        phase -= 1.0f;
        const float t = phase / f;
        this_sample -= PlaitsThisStepCorrection(t);
        next_sample -= PlaitsNextStepCorrection(t);
      }
      next_sample += phase;
    }
    // Maps 0..1 to -1..1, which also doubles every correction.
    out[i] = 2.0f * this_sample - 1.0f;
  }
  next_sample_ = next_sample;
  phase_ = phase;
  high_ = high;
}

}  // namespace fent::plaits
