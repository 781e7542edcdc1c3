/*
 * Synthesizes an analog-style kick one sample at a time. A struck pulse is high-passed by
 * subtracting its own one-pole lowpass and passed through PlaitsDiode to excite the resonator. A
 * 288-sample FM pulse, smoothed, raises the resonator frequency, and the resonator's low-pass
 * output feeds back as self-FM. The band-pass output, plus a leak of the exciter, goes through a
 * one-pole tone filter. In sustain mode a sine and cosine at the same swept frequency replace the
 * resonator, with a gain that ramps to accent * decay.
 */
#include "modules/plaits/dsp/drums/PlaitsAnalogBassDrum.h"

#include <algorithm>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"
#include "modules/plaits/dsp/drums/PlaitsDrumShapes.h"

namespace fent::plaits {

void PlaitsAnalogBassDrum::Init() {
  pulse_ = PlaitsDrumPulse();
  fm_pulse_remaining_ = 0;
  pulse_lp_ = fm_pulse_lp_ = retrigger_pulse_ = resonator_lp_ = tone_lp_ = 0.0f;
  sustain_gain_ = 0.0f;
  resonator_.Init();
  sustain_phase_ = 0.0f;
}

void PlaitsAnalogBassDrum::Render(bool sustain, bool strike, float accent, float f0, float tone,
                                  float decay, float attack_fm, float self_fm, float* out,
                                  size_t size) {
  constexpr int32_t kFmPulseLength = 288;
  // Scales the excitation inversely with pitch. For example, f0 0.01 gives 0.1.
  const float scale = 0.001f / f0;
  // Q rises 80 semitones across the decay range. Decay 0 gives 1500, and decay 0.15 (12 semitones)
  // gives 3000.
  const float q = 1500.0f * SemitonesToRatio(80.0f * decay);
  // Capped at 1 so the one-pole tone filter does not overshoot. For example, f0 0.01 with tone 0
  // gives 0.04.
  const float tone_f = std::min(4.0f * f0 * SemitonesToRatio(108.0f * tone), 1.0f);
  const float exciter_leak = 0.08f * (tone + 0.25f);

  if (strike) {
    pulse_.Strike(3.0f + 7.0f * accent);
    fm_pulse_remaining_ = kFmPulseLength;
    // Clears the self-FM feedback so each strike starts from the same pitch.
    resonator_lp_ = 0.0f;
  }

  PlaitsParameterInterpolator sustain_gain(&sustain_gain_, accent * decay, size);
  for (size_t i = 0; i < size; ++i) {
    float pulse = pulse_.Next(0.8958333f);
    if (sustain) pulse = 0.0f;
    pulse_lp_ += 0.20833334f * (pulse - pulse_lp_);
    const float diode = PlaitsDiode(pulse - pulse_lp_ + 0.044f * pulse);

    float fm_pulse = 0.0f;
    if (fm_pulse_remaining_ > 0) {
      --fm_pulse_remaining_;
      fm_pulse = sustain ? 0.0f : 1.0f;
      // When the FM pulse ends, a -0.8 kick is set. It decays by 0.9995833 each sample and enters
      // the resonator through the -0.2 factor, which makes it +0.16.
      retrigger_pulse_ = fm_pulse_remaining_ > 0 ? 0.0f : -0.8f;
    } else {
      retrigger_pulse_ *= 0.9995833f;
    }
    fm_pulse_lp_ += 0.20833334f * (fm_pulse - fm_pulse_lp_);

    const float f = std::clamp(
        f0 * (1.0f + 1.7f * attack_fm * fm_pulse_lp_ +
              self_fm * (0.056f + 0.08f * PlaitsDiode(10.0f * resonator_lp_ - 1.0f))),
        0.0f, 0.4f);

    float band;
    if (sustain) {
      sustain_phase_ += f;
      if (sustain_phase_ >= 1.0f) sustain_phase_ -= 1.0f;
      const float gain = sustain_gain.Next();
      band = PlaitsSine(sustain_phase_) * gain;
      // The cosine takes the resonator's place in resonator_lp_, so self-FM keeps working in
      // sustain.
      resonator_lp_ = PlaitsCosine(sustain_phase_) * gain;
    } else {
      // The gain ramp is stepped here too, so it stays in step with the block when sustain
      // switches on.
      sustain_gain.Next();
      // The damping falls as q or pitch rise. For example, q 1500 at f 0.01 gives r = 1/16.
      resonator_.SetCoefficients(PlaitsTanFast(f), 1.0f / (1.0f + q * f));
      const PlaitsSvf::Outputs o = resonator_.Process((diode - 0.2f * retrigger_pulse_) * scale);
      band = o.bp;
      resonator_lp_ = o.lp;
    }
    tone_lp_ += tone_f * (diode * exciter_leak + band - tone_lp_);
    out[i] = tone_lp_;
  }
}

}  // namespace fent::plaits
