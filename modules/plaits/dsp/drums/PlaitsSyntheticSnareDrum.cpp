/*
 * Renders a digital snare per block. Setup derives the decays and filter settings, and a strike
 * resets the two phases and the envelopes. Each sample advances the envelopes, or sets them to the
 * sustain level, and steps two sines at f and 1.47·f with an fm boost, optionally folding them
 * against each other. It then low-passes the drum and adds filtered noise whose level also carries
 * the fm envelope.
 */
#include "modules/plaits/dsp/drums/PlaitsSyntheticSnareDrum.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/drums/PlaitsDrumShapes.h"

namespace fent::plaits {

void PlaitsSyntheticSnareDrum::Init() {
  *this = PlaitsSyntheticSnareDrum();
  drum_lp_.Init();
  snare_hp_.Init();
  snare_lp_.Init();
}

void PlaitsSyntheticSnareDrum::Render(bool sustain, bool strike, float accent, float f0,
                                      float fm_amount, float decay, float snappy, float* out,
                                      size_t size) {
  // Same curve as the analog snare: 0 and 1 fixed, 0.375 at decay 0.5.
  const float decay_curve = decay * (1.0f + decay * (decay - 1.0f));
  fm_amount *= fm_amount;
  // The drum decay lengthens with decay and fm_amount and shortens by up to 7 semitones of rate at
  // full snappy.
  const float drum_decay =
      1.0f - 0.0013888889f * SemitonesToRatio(-72.0f * decay_curve - 12.0f * fm_amount +
                                              7.0f * snappy);
  const float snare_decay = 1.0f - 0.0020833334f * SemitonesToRatio(-60.0f * decay - 7.0f * snappy);
  constexpr float kFmDecay = 0.9970238f;
  snappy = std::clamp(1.1f * snappy - 0.05f, 0.0f, 1.0f);
  // Square roots give an equal-power balance: snappy 0.5 gives about 0.707 to each part.
  const float drum_level = std::sqrt(1.0f - snappy);
  const float snare_level = std::sqrt(snappy);

  // Noise path: low-pass at 35·f0 then high-pass at 10·f0, both capped at half the sample rate;
  // more snappy lowers the low-pass's second coefficient.
  snare_hp_.SetF(std::min(10.0f * f0, 0.5f), PlaitsTangent::kAccurate);
  snare_lp_.SetCoefficients(PlaitsTanAccurate(std::min(35.0f * f0, 0.5f)),
                            1.0f / (0.5f + 2.0f * snappy));
  drum_lp_.SetF(3.0f * f0, PlaitsTangent::kAccurate);

  if (strike) {
    phase_[0] = phase_[1] = 0.0f;
    fm_ = 1.0f;
    drum_amplitude_ = snare_amplitude_ = 0.3f + 0.7f * accent;
    // Snare hold in samples: 1920 at decay 0, up to 3360 at decay 1.
    hold_counter_ = static_cast<int32_t>(1920.0f + 1440.0f * decay);
  }

  // Coupling vanishes for f0 of 0.125 and above; below that it grows with the square of the
  // distance, times fm_amount.
  const float coupling_base = std::clamp(1.0f - 8.0f * f0, 0.0f, 1.0f);
  const float coupling = coupling_base * coupling_base * fm_amount;

  PlaitsParameterInterpolator sustain_gain(&sustain_gain_, accent * decay, size);
  for (size_t i = 0; i < size; ++i) {
    const size_t to_come = size - 1 - i;
    const float g = sustain_gain.Next();
    if (sustain) {
      drum_amplitude_ = snare_amplitude_ = g;
      fm_ = 0.0f;
    } else {
      // Below 0.03 the drum decays at half the rate.
      if (drum_amplitude_ > 0.03f || (to_come & 1) == 0) drum_amplitude_ *= drum_decay;
      if (hold_counter_ > 0) {
        --hold_counter_;
      } else {
        snare_amplitude_ *= snare_decay;
      }
      fm_ *= kFmDecay;
    }

    const float f = f0 * (1.0f + 4.0f * fm_amount * fm_);
    float p0 = phase_[0] + f;
    float p1 = phase_[1] + 1.47f * f;
    // Folding is used only above 0.1; weaker coupling uses a plain wrap.
    if (coupling > 0.1f) {
      // Each sine folds back at a threshold moved by where the other is.
      const float s0 = phase_[0] > 0.5f ? -1.0f : 1.0f;
      const float s1 = phase_[1] > 0.5f ? -1.0f : 1.0f;
      const float threshold = 1.0f + 0.025f * coupling * (s0 + s1);
      // Example: with both phases in their first halves at coupling 1 the threshold is 1.05, and a
      // phase reaching 1.05 becomes −0.05 and climbs again.
      if (p0 >= threshold) p0 = 1.0f - p0;
      if (p1 >= threshold) p1 = 1.0f - p1;
    } else {
      p0 = PlaitsWrapPhase(p0);
      p1 = PlaitsWrapPhase(p1);
    }
    phase_[0] = p0;
    phase_[1] = p1;

    // The −0.1 is a constant bias added before the drum low-pass.
    float drum = 0.6f * PlaitsRoughSine(p0, 1.3f) + 0.25f * PlaitsRoughSine(p1, 1.3f) - 0.1f;
    drum = drum_lp_.Process(drum * drum_amplitude_ * drum_level);

    const float noise = SharedRandomState::GetFloat();
    const float snare = snare_hp_.ProcessHighPass(snare_lp_.ProcessLowPass(noise));
    // fm_ adds to the snare level, so the noise bursts at the strike until fm_ dies away; 0.1
    // biases the noise.
    out[i] = (snare + 0.1f) * (snare_amplitude_ + fm_) * snare_level + drum;
  }
}

}  // namespace fent::plaits
