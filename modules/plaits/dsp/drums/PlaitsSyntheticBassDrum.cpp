/*
 * Renders a digital kick per block. A strike starts two holds: for 62 samples the phase is pinned,
 * after which it runs with a decaying frequency boost. After 48 samples the body and transient
 * envelopes start to decay, and the end of that hold also starts the click. Body, click and noise
 * pass through Vca and a final one-pole low-pass set by tone, while sustain plays the shape at a
 * ramped accent×decay level.
 */
#include "modules/plaits/dsp/drums/PlaitsSyntheticBassDrum.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"
#include "modules/plaits/dsp/drums/PlaitsDrumShapes.h"

namespace fent::plaits {
namespace {

// A transistor stage: saturates the swing, lets a little of the gain through.
inline float Vca(float x, float gain) {
  // Offsets by 0.6 and saturates towards ±3; the 0.3·gain term adds a level that follows gain
  // alone.
  const float v = (x - 0.6f) * gain;
  return 3.0f * v / (2.0f + std::fabs(v)) + 0.3f * gain;
}

}  // namespace

void PlaitsSyntheticBassDrum::Init() {
  *this = PlaitsSyntheticBassDrum();
  click_lp_.Init();
  // Fixed coefficients: the click low-pass depends on no parameter.
  click_lp_.SetCoefficients(0.3393584f, 0.5f);
}

float PlaitsSyntheticBassDrum::Shape(float phase, float dirtiness) const {
  // Phase noise, a slow random walk updated in Render, jitters the phase in proportion to
  // dirtiness.
  const float psi = PlaitsWrapPhase(phase + phase_noise_ * dirtiness);
  const float rough = PlaitsRoughSine(psi, 1.0f);
  const float clean = PlaitsSine(PlaitsWrapPhase(psi + 0.75f));
  // dirtiness 0 gives the sine turned by three quarters of a cycle, 1 gives the rough shape, and
  // values between crossfade the two.
  return rough + (1.0f - dirtiness) * (clean - rough);
}

void PlaitsSyntheticBassDrum::Render(bool sustain, bool strike, float accent, float f0,
                                     float tone, float decay, float dirtiness, float fm_amount,
                                     float fm_decay, float* out, size_t size) {
  decay *= decay;
  fm_decay *= fm_decay;
  // Dirt fades out for high notes: full at f0 0, halved at 0.0625, gone from 0.125 up.
  dirtiness *= std::max(1.0f - 8.0f * f0, 0.0f);

  // Per-sample fm decay: 1−1/384 at fm_decay 0, 1−1/1920 at 1.
  const float fm_decay_factor = 1.0f - 1.0f / (384.0f * (1.0f + 4.0f * fm_decay));
  const float body_decay = 1.0f - 0.0010416667f * SemitonesToRatio(-60.0f * decay);
  constexpr float kTransientDecay = 0.99583334f;
  // One-pole coefficient of the output filter: 4·f0 raised by up to 108 semitones and capped at 1,
  // where mix passes unchanged.
  const float tone_f = std::min(4.0f * f0 * SemitonesToRatio(108.0f * tone), 1.0f);
  const float transient_level = tone;

  if (strike) {
    fm_ = 1.0f;
    body_env_ = transient_env_ = 0.3f + 0.7f * accent;
    body_env_hold_ = 48;
    fm_hold_ = 62;
  }

  PlaitsParameterInterpolator frequency(&f0_, f0, size);
  PlaitsParameterInterpolator sustain_gain(&sustain_gain_, accent * decay, size);
  for (size_t i = 0; i < size; ++i) {
    phase_noise_ += 0.002f * (SharedRandomState::GetFloat() - 0.5f - phase_noise_);
    const float gain = sustain_gain.Next();
    float mix;
    if (sustain) {
      phase_ = PlaitsWrapPhase(phase_ + frequency.Next());
      mix = -Vca(Shape(phase_, dirtiness), gain);
    } else {
      if (fm_hold_ > 0) {
        --fm_hold_;
        // Pinned where the rough shape crosses zero.
        phase_ = 0.25f;
      } else {
        fm_ *= fm_decay_factor;
        const float f = frequency.Next() * (1.0f + 3.5f * fm_amount * fm_lp_);
        // Capped at half a cycle per sample, however large the fm boost.
        phase_ = PlaitsWrapPhase(phase_ + std::min(f, 0.5f));
      }
      if (body_env_hold_ > 0) {
        --body_env_hold_;
      } else {
        body_env_ *= body_decay;
        transient_env_ *= kTransientDecay;
      }
      body_env_lp_ += 0.1f * (body_env_ - body_env_lp_);
      transient_env_lp_ += 0.1f * (transient_env_ - transient_env_lp_);
      fm_lp_ += 0.1f * (fm_ - fm_lp_);

      const float body = Shape(phase_, dirtiness);

      // A step when the hold ends, high-passed then low-passed: the click.
      const float click_target = body_env_hold_ > 0 ? 0.0f : 1.0f;
      // Rises fast (0.5 per sample) once the hold ends and falls slowly (0.1) after the next
      // strike.
      click_level_ += (click_target - click_level_) * (click_target > click_level_ ? 0.5f : 0.1f);
      click_hp_ += 0.04f * (click_level_ - click_hp_);
      const float click = click_lp_.ProcessLowPass(click_level_ - click_hp_);

      // Subtracting two one-poles at different rates leaves a band-limited noise burst.
      noise_lp_ += 0.05f * (SharedRandomState::GetFloat() - noise_lp_);
      noise_hp_ += 0.005f * (noise_lp_ - noise_hp_);
      const float noise = noise_lp_ - noise_hp_;

      // Both parts are negated; the transient level is tone itself, so tone 0 silences click and
      // noise.
      mix = -Vca(body, body_env_lp_) - (click + noise) * transient_env_lp_ * transient_level;
    }
    tone_lp_ += tone_f * (mix - tone_lp_);
    out[i] = tone_lp_;
  }
}

}  // namespace fent::plaits
