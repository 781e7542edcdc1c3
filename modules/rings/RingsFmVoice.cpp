/*
 * Renders one block of a two-operator phase-modulation voice. The knobs are clamped into per-block
 * targets, and each is ramped linearly across the block from the value saved at the end of the
 * previous call. Each sample runs the input follower, updates the two envelopes and a slew-limited
 * modulation depth, and advances the modulator and carrier phases. It then writes carrier plus
 * half the modulator to out, and half the modulator alone to aux. Init puts every field back to
 * its declared default.
 */
#include "modules/rings/RingsFmVoice.h"

#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsTables.h"

namespace fent::rings {
namespace {

// One-pole follower with separate coefficients for a rising and a falling input; a coefficient of
// 1 jumps straight to x.
inline float Follow(float level, float x, float rise, float fall) {
  return level + (x - level) * (x > level ? rise : fall);
}

}  // namespace

void RingsFmVoice::Init() {
  *this = RingsFmVoice{};
}

void RingsFmVoice::Process(const float* input, float* out, float* aux, int size) {
  // Returning here keeps the saved ramp values and avoids dividing by zero in inv below.
  if (size <= 0) return;
  const float d = Clamp(damping, 0.0f, 1.0f);
  // Only above damping 0.9 does sustain drop below 1, reaching 0 at damping 1; for example d 0.95
  // gives 0.5.
  const float sustain = d >= 0.9f ? 10.0f - 10.0f * d : 1.0f;
  // Per-sample decay that reaches 0.001 after 4800 samples at damping 0, stretched by the ratio; d
  // 0.5 gives 48 semitones, so 16 times longer.
  const float c1 = std::pow(0.001f, (1.0f / 4800.0f) / SemitonesToRatio(96.0f * d));
  const float c2 = std::pow(0.001f, (1.0f / 4800.0f) / SemitonesToRatio(84.0f * d));
  float f = Clamp(frequency, 0.0f, 0.5f);
  float modulator = SemitonesToRatio(TableRead(FmRatioTable(), ratio, 128)) * f;
  if (modulator > 0.5f) modulator = 0.5f;
  // Feedback 0..1 maps to -1..1: the lower half gives frequency feedback up to 0.5, and the upper
  // half gives phase feedback computed per sample.
  const float feedback_target = 2.0f * Clamp(feedback, 0.0f, 1.0f) - 1.0f;
  const float frequency_feedback = feedback_target < 0.0f ? feedback_target * feedback_target * 0.5f : 0.0f;
  const float b_target = Clamp(brightness, 0.0f, 1.0f);

  const float inv = 1.0f / static_cast<float>(size);
  const float f_step = (f - previous_frequency_) * inv;
  const float m_step = (modulator - previous_modulator_frequency_) * inv;
  const float b_step = (b_target - previous_brightness_) * inv;
  const float fb_step = (feedback_target - previous_feedback_) * inv;
  float fc = previous_frequency_, fm = previous_modulator_frequency_;
  float b = previous_brightness_, fb = previous_feedback_;
  const float* sine = SineTable();

  for (int i = 0; i < size; ++i) {
    fc += f_step;
    fm += m_step;
    b += b_step;
    fb += fb_step;
    // Input follower.
    const float x = input[i];
    // Two cascaded state-variable filters: the second filters the first one's low-pass output with
    // a coefficient ten times smaller.
    b_lp_ += 0.20943953f * b_bp_;
    const float b_hp = x - b_lp_ - 2.0f * b_bp_;
    b_bp_ += 0.20943953f * b_hp;
    a_lp_ += 0.02094395f * a_bp_;
    const float a_hp = b_lp_ - a_lp_ - 2.0f * a_bp_;
    a_bp_ += 0.02094395f * a_hp;
    low_ = Follow(low_, std::fabs(a_lp_), 0.00333333f, 0.00074536f);
    high_ = Follow(high_, std::fabs(a_hp), 0.01054093f, 0.00333333f);
    full_ = Follow(full_, std::fabs(b_hp), 0.12909944f, 0.01054093f);
    const float sum = low_ + high_ + full_;
    // The 0.001 keeps a silent input from dividing by zero.
    const float brightness_now = (full_ + 0.5f * high_) / (sum + 0.001f);
    estimate_ = Follow(estimate_, brightness_now, 0.05f, 0.001f);
    // Envelopes: quick to rise, decaying by the damping.
    envelope1_ = Follow(envelope1_, sum, 0.05f, 1.0f - c1);
    envelope2_ = Follow(envelope2_, sum * 2.0f * (2.0f - sum) * estimate_, 0.01f, 1.0f - c2);
    // Depth from the brightness, shaped by the second envelope.
    const float b2 = b * b;
    // Below b² 0.5, amount grows and extra stays 0; above it, amount is 1 and extra grows. For
    // example b 0.55 gives b² 0.3025 and amount 0.605.
    const float amount = b2 < 0.5f ? 2.0f * b2 : 1.0f;
    const float extra = b2 < 0.5f ? 0.0f : 2.0f * b2 - 1.0f;
    const float depth_target = 2.0f * (extra + amount * (sustain * (envelope2_ - 0.5f) + 0.5f));
    // Limits depth to between 0.005 and 0.02 per sample.
    const float max_step = 0.005f + 0.015f * amount;
    float delta = depth_target - depth_;
    if (delta > max_step) delta = max_step;
    if (delta < -max_step) delta = -max_step;
    depth_ += delta;
    const float phase_feedback = fb > 0.0f ? fb * fb * 0.25f : 0.0f;
    // Cycles per sample times 2^32 as a wrapping increment; going through int64 lets a negative
    // increment wrap instead of converting a negative value to unsigned.
    modulator_phase_ += static_cast<uint32_t>(static_cast<int64_t>(
        static_cast<double>(fm * (1.0f + frequency_feedback * last_output_)) * 4294967296.0));
    const float mod = SineOfPhase(sine, modulator_phase_ + PhaseOfCycles(phase_feedback * last_output_));
    carrier_phase_ += static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(fc) * 4294967296.0));
    const float car = SineOfPhase(sine, carrier_phase_ + PhaseOfCycles(mod * depth_));
    // Level moves toward 1 + sustain·(envelope1 − 1), which stays at 1 when sustain is 0; it moves
    // faster with more depth.
    level_ += (0.005f + 0.045f * depth_) * (1.0f + sustain * (envelope1_ - 1.0f) - level_);
    last_output_ += (car - last_output_) * 0.1f;
    out[i] = (car + 0.5f * mod) * level_;
    aux[i] = 0.5f * mod * level_;
  }
  // The next block ramps from these targets.
  previous_frequency_ = f;
  previous_modulator_frequency_ = modulator;
  previous_brightness_ = b_target;
  previous_feedback_ = feedback_target;
}

}  // namespace fent::rings
