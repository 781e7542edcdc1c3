/*
 * Plays a bank of 15 single-cycle waves, crossfading between the two that waveform points at, then
 * takes the first difference through two one-pole low-passes and adds it into out. Frequency,
 * amplitude and waveform glide linearly from their last values across each block. Phase and filter
 * states persist between calls.
 */
#include "modules/plaits/dsp/oscillators/PlaitsWavetableOscillator.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {

void PlaitsWavetableOscillator::Init() {
  phase_ = 0.0f;
  frequency_ = 0.0f;
  amplitude_ = 0.0f;
  waveform_ = 0.0f;
  lp_2_ = 0.0f;
  lp_1_ = 0.0f;
  previous_ = 0.0f;
}

void PlaitsWavetableOscillator::Render(const int16_t* const* waves, float* out, size_t size,
                                       float frequency, float amplitude, float waveform) {
  // The negated tests also catch NaN, which lands on the lower bound. With frequency at most 0.25,
  // one subtraction per sample keeps phase within 0..1.
  if (!(frequency > 0.0000001f)) frequency = 0.0000001f;
  frequency = std::min(frequency, 0.25f);
  if (!(waveform > 0.0f)) waveform = 0.0f;
  waveform = std::min(waveform, 1.0f);
  PlaitsParameterInterpolator fm(&frequency_, frequency, size);
  // Amplitude is divided by frequency to undo the gain the differencing gains with pitch; e.g.
  // frequency 0.01 gives amplitude x 0.98 / 1310.72.
  PlaitsParameterInterpolator am(&amplitude_,
                                 amplitude * (1.0f - 2.0f * frequency) / (131072.0f * frequency),
                                 size);
  PlaitsParameterInterpolator wm(&waveform_, 13.9999f * waveform, size);

  float phase = phase_;
  float lp_1 = lp_1_;
  float lp_2 = lp_2_;
  float previous = previous_;
  for (size_t i = 0; i < size; ++i) {
    const float f = fm.Next();
    const float a = am.Next();
    const float position = wm.Next();
    phase += f;
    if (phase >= 1.0f) phase -= 1.0f;
    const float m = phase * 128.0f;
    // j + 1 reaches 128, so each wave needs one sample past its cycle.
    const int j = std::min(static_cast<int>(m), 127);
    const float t = m - static_cast<float>(j);
    const int w = std::clamp(static_cast<int>(position), 0, 13);
    const float blend = position - static_cast<float>(w);
    const int16_t* a_wave = waves[w];
    const int16_t* b_wave = waves[w + 1];
    const float va = a_wave[j] + (a_wave[j + 1] - a_wave[j]) * t;
    const float vb = b_wave[j] + (b_wave[j + 1] - b_wave[j]) * t;
    const float value = va + (vb - va) * blend;
    // The smoothing coefficient is 128 x frequency, e.g. 0.128 at 0.001, and reaches 1 (no
    // smoothing) from 1/128 up.
    const float c = std::min(128.0f * f, 1.0f);
    lp_1 += c * (value - previous - lp_1);
    previous = value;
    lp_2 += c * (lp_1 - lp_2);
    out[i] += lp_2 * a;
  }
  phase_ = phase;
  lp_1_ = lp_1;
  lp_2_ = lp_2;
  previous_ = previous;
}

}  // namespace fent::plaits
