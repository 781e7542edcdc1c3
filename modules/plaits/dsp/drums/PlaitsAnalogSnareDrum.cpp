/*
 * Renders an analog-style snare one block at a time. A strike loads the trigger pulse and the
 * noise envelope. Per-block setup retunes the five mode filters and the noise band-pass from f0,
 * tone, decay and snappy. The sample loop sums the shell modes, soft-limits them and mixes in
 * rectified, filtered noise. Pulse, envelopes, filters and oscillator phases all persist across
 * blocks, so Init runs before the first Render.
 */
#include "modules/plaits/dsp/drums/PlaitsAnalogSnareDrum.h"

#include <algorithm>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"
#include "modules/plaits/dsp/PlaitsSoftLimit.h"

namespace fent::plaits {
namespace {

// Partial frequencies of the five shell modes relative to f0; mode 0 is the fundamental.
constexpr float kModeRatios[PlaitsAnalogSnareDrum::kModes] = {1.0f, 2.0f, 3.18f, 4.16f, 5.62f};

}  // namespace

void PlaitsAnalogSnareDrum::Init() {
  *this = PlaitsAnalogSnareDrum();
  for (PlaitsSvf& r : resonator_) r.Init();
  noise_filter_.Init();
}

// Piecewise: below tone 2/3 only the lowest two modes sound, mode 0 falling from 6.0 at tone 0 to
// 1.5 and mode 1 rising from 0.15 to 2.15; above it the upper three enter as t, t² and t⁴ while
// the lower two ease down to 1.0 and 1.45 at tone 1. Both pieces meet at 1.5 and 2.15, so crossing
// 2/3 causes no jump.
void PlaitsAnalogSnareDrum::ModeGains(float tone, float gains[kModes]) {
  if (tone < 0.666667f) {
    const float t = 1.5f * tone;
    gains[0] = 1.5f + (1.0f - t) * (1.0f - t) * 4.5f;
    gains[1] = 2.0f * t + 0.15f;
    gains[2] = gains[3] = gains[4] = 0.0f;
  } else {
    const float t = 3.0f * tone - 2.000001f;
    gains[0] = 1.5f - 0.5f * t;
    gains[1] = 2.15f - 0.7f * t;
    gains[2] = t;
    gains[3] = t * t;
    gains[4] = t * t * t * t;
  }
}

void PlaitsAnalogSnareDrum::Render(bool sustain, bool strike, float accent, float f0, float tone,
                                   float decay, float snappy, float* out, size_t size) {
  // Keeps 0 and 1 fixed but bends the middle down: decay 0.5 gives 0.375.
  const float decay_curve = decay * (1.0f + decay * (decay - 1.0f));
  // Q of mode 0 spans 84 semitones, from 2000 at decay 0 to 128 times that at decay 1; the upper
  // modes get a quarter of it.
  const float q = 2000.0f * SemitonesToRatio(84.0f * decay_curve);
  const float noise_decay = 1.0f - 0.0017f * SemitonesToRatio(-decay * (50.0f + 10.0f * snappy));
  // Excitation leaking past the resonators: 0 at snappy 0, 0.075 at 0.5, 0.1 at 1.
  const float exciter_leak = 0.1f * snappy * (2.0f - snappy);
  // Dead zones at both ends: snappy up to about 0.045 gives 0, and from about 0.955 gives 1.
  snappy = std::clamp(1.1f * snappy - 0.05f, 0.0f, 1.0f);

  if (strike) {
    pulse_.Strike(3.0f + 7.0f * accent);
    noise_envelope_ = 2.0f;
  }

  float f[kModes];
  for (int k = 0; k < kModes; ++k) {
    // Clamped below half the sample rate, which also lets the sustained phase wrap with a single
    // subtraction.
    f[k] = std::min(f0 * kModeRatios[k], 0.499f);
    const float mode_q = k == 0 ? q : 0.25f * q;
    resonator_[k].SetCoefficients(PlaitsTanAccurate(f[k]), 1.0f / (1.0f + f[k] * mode_q));
  }
  float gain[kModes];
  ModeGains(tone, gain);

  const float n = std::clamp(16.0f * f0, 0.0f, 0.499f);
  noise_filter_.SetCoefficients(PlaitsTanAccurate(n), 1.0f / (1.0f + 1.5f * n));

  PlaitsParameterInterpolator sustain_gain(&sustain_gain_, accent * decay, size);
  for (size_t i = 0; i < size; ++i) {
    const float pulse = pulse_.Next(0.7916666f);
    pulse_lp_ += 0.75f * (pulse - pulse_lp_);
    const float g = sustain_gain.Next();

    float shell = 0.0f;
    if (sustain) {
      for (int k = 0; k < kModes; ++k) {
        oscillator_phase_[k] += f[k];
        if (oscillator_phase_[k] >= 1.0f) oscillator_phase_[k] -= 1.0f;
        shell += gain[k] * PlaitsSine(oscillator_phase_[k]) * g * 0.25f;
      }
    } else {
      for (int k = 0; k < kModes; ++k) {
        // Mode 0 is driven by the pulse minus its low-passed copy, which keeps mostly its edges;
        // the other modes get a small fixed share of the raw pulse.
        const float e = k == 0 ? 1.006f * pulse - pulse_lp_ : 0.026f * pulse;
        shell += gain[k] * (resonator_[k].ProcessBandPass(e) + exciter_leak * e);
      }
    }
    shell = PlaitsSoftLimit(shell);

    float noise =
        static_cast<float>(SharedRandomState::GetWord()) * (1.0f / 2147483648.0f) - 1.0f;
    // Half-wave rectified: negative noise values are dropped before the snare filter.
    noise = std::max(noise, 0.0f);
    noise_envelope_ *= noise_decay;
    // When sustained, the noise follows the ramped accent×decay level instead of the decaying
    // envelope.
    noise *= 2.0f * snappy * (sustain ? g : noise_envelope_);
    const float snares = noise_filter_.ProcessBandPass(noise);

    // snappy crossfades the two parts: at 1 only the snares remain.
    out[i] = snares + shell * (1.0f - snappy);
  }
}

}  // namespace fent::plaits
