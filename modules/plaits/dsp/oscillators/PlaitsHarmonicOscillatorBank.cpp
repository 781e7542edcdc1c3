/*
 * Renders twelve consecutive harmonics of one shared phase through the Render template. kFirst = 1
 * writes the buffer and kFirst = 13 adds to it, so on a shared buffer harmonics 1..12 must be
 * rendered first. Each call ramps the fundamental and the twelve per-harmonic levels linearly
 * across the block, from the values stored by the previous call to the new targets. The levels
 * reached are saved for the next call.
 */
#include "modules/plaits/dsp/oscillators/PlaitsHarmonicOscillatorBank.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsSineWrapped.h"

namespace fent::plaits {

void PlaitsHarmonicOscillatorBank::Init() {
  phase_ = 0.0f;
  frequency_ = 0.0f;
  std::fill(amplitudes_, amplitudes_ + kHarmonics, 0.0f);
}

void PlaitsHarmonicOscillatorBank::RenderHarmonics1To12(float f0, const float* amplitudes,
                                                        float* out, size_t size) {
  Render<1>(f0, amplitudes, out, size);
}

void PlaitsHarmonicOscillatorBank::RenderHarmonics13To24(float f0, const float* amplitudes,
                                                         float* out, size_t size) {
  Render<13>(f0, amplitudes, out, size);
}

template <int kFirst>
void PlaitsHarmonicOscillatorBank::Render(float f0, const float* amplitudes, float* out,
                                          size_t size) {
  if (size == 0) return;
  // Negative or NaN frequencies become 0; the negated comparison also catches NaN.
  if (!(f0 > 0.0f)) f0 = 0.0f;
  f0 = std::min(f0, 0.5f);
  const float n = static_cast<float>(size);
  float level[kHarmonics];
  float level_increment[kHarmonics];
  for (int h = 0; h < kHarmonics; ++h) {
    const float fk = std::min(static_cast<float>(kFirst + h) * f0, 0.5f);
    // Levels taper linearly to zero at half the rate. Example: f0 0.05 for harmonic 6 gives fk 0.3
    // and a factor of 0.4; any harmonic at or above 0.5 gets 0.
    const float target = amplitudes[h] * (1.0f - 2.0f * fk);
    level[h] = amplitudes_[h];
    level_increment[h] = (target - amplitudes_[h]) / n;
  }
  float frequency = frequency_;
  const float frequency_increment = (f0 - frequency_) / n;
  float phase = phase_;

  for (size_t i = 0; i < size; ++i) {
    frequency += frequency_increment;
    phase += frequency;
    // Both ramp ends are at most 0.5, so one subtraction brings the phase back into [0, 1).
    if (phase >= 1.0f) phase -= 1.0f;
    const float two_s = 2.0f * PlaitsSine(phase);
    float previous;
    float current;
    // Multiplying by 2·sin rather than 2·cos shifts each further term by a quarter cycle: starting
    // from 1 and sin x, the sequence runs sin x, -cos 2x, -sin 3x, cos 4x. For kFirst 13, seeding
    // with cos 12x and sin 13x continues that same pattern.
    if constexpr (kFirst == 1) {
      previous = 1.0f;
      current = 0.5f * two_s;
    } else {
      previous = PlaitsSineWrapped(static_cast<float>(kFirst - 1) * phase + 0.25f);
      current = PlaitsSineWrapped(static_cast<float>(kFirst) * phase);
    }
    float sum = 0.0f;
    for (int h = 0; h < kHarmonics; ++h) {
      level[h] += level_increment[h];
      sum += current * level[h];
      const float next = two_s * current - previous;
      previous = current;
      current = next;
    }
    if constexpr (kFirst == 1) {
      out[i] = sum;
    } else {
      out[i] += sum;
    }
  }
  frequency_ = frequency;
  phase_ = phase;
  for (int h = 0; h < kHarmonics; ++h) amplitudes_[h] = level[h];
}

}  // namespace fent::plaits
