/*
 * Renders one block of a carrier shape, picked through a table of member-function pointers. Each
 * render copies its persistent fields into locals and ramps the frequency linearly from the last
 * block's value to the note's target. At the end it writes the fields back and sets frequency_ to
 * the target. The triangle, saw and impulse train share phase_, next_sample_ and smoothed_, so a
 * change of shape keeps the phase and carries the other state across. The noise shape instead uses
 * the filter fields and input_power_, and only the impulse train returns a gain other than 1.
 */
#include "modules/warps/dsp/WarpsOscillator.h"

#include <cstdint>

#include "core/dsp/SharedRandomState.h"
#include "core/dsp/Float4.h"
#include "modules/warps/dsp/WarpsPitchTables.h"

namespace fent::warps {
namespace {

constexpr float kMinimumStep = 0.0000001f;

// The phase step of the corrected shapes: frequency scaled by 1 + fm,
// never zero or backwards.
inline float ModulatedStep(float frequency, float fm) {
  const float step = (1.0f + fm) * frequency;
  // An fm at or below -1 would stop or reverse the phase; the floor keeps it moving forward and
  // keeps the divisions by f in the edge corrections finite.
  return step > 0.0f ? step : kMinimumStep;
}

// One step of the corrected saw: advances the phase by f and returns this
// sample's value with its wrap smoothed; next carries the other half of the
// correction into the following sample.
inline float SawStep(float& phase, float& next, float f) {
  float self = next;
  float correction = 0.0f;
  phase += f;
  if (phase >= 1.0f) {
    phase -= 1.0f;
    // t is the part of this step that fell after the wrap, in samples. For example, f 0.1 and
    // phase 1.03 give phase 0.03 and t 0.3, so this sample loses 0.045 and the next gains 0.245.
    const float t = phase / f;
    self -= 0.5f * t * t;
    correction = 0.5f * (1.0f - t) * (1.0f - t);
  }
  next = phase + correction;
  return self;
}

}  // namespace

// Indexed by the shape number, so this order must match WarpsOscillatorShape.
const WarpsOscillator::ShapeRender WarpsOscillator::kShapes[kWarpsShapeCount] = {
    &WarpsOscillator::RenderSine, &WarpsOscillator::RenderTriangle, &WarpsOscillator::RenderSaw,
    &WarpsOscillator::RenderImpulseTrain, &WarpsOscillator::RenderNoise,
};

void WarpsOscillator::Init(float sample_rate) {
  high_ = false;
  phase_ = 0.0f;
  // The first block ramps from 100 Hz to its note.
  frequency_ = 100.0f / sample_rate;
  next_sample_ = 0.0f;
  smoothed_ = 0.0f;
  previous_ = 0.0f;
  input_power_ = 0.0f;
  filter_g_ = 0.03142751f;
  filter_k_ = 0.01f;
  filter_h_ = 0.9986997f;
  filter_s1_ = 0.0f;
  filter_s2_ = 0.0f;
}

float WarpsOscillator::Render(int shape, const float* fm, float* out, int n, float note) {
  // Returning here also avoids the division by n in each shape's frequency ramp.
  if (n <= 0) return 1.0f;
  if (shape < 0) shape = 0;
  if (shape >= kWarpsShapeCount) shape = kWarpsShapeCount - 1;
  // The note becomes cycles per sample, the unit of frequency_.
  return (this->*kShapes[shape])(fm, out, n, WarpsNoteToFrequency(note));
}

float WarpsOscillator::RenderSine(const float* fm, float* out, int n, float target) {
  // Without modulation (the voice module never sends any) the read
  // position is the phase alone: the same sum, less its zero term.
  Int4 moved = {};
  int i = 0;
  // Four inputs at a time are compared with zero and their lane results are OR-ed together. The
  // tail loop covers the rest: n 22 checks 20 samples by fours and 2 singly.
  for (; i + 4 <= n; i += 4) moved |= Load4(fm + i) != Splat4(0.0f);
  bool modulated = (moved[0] | moved[1] | moved[2] | moved[3]) != 0;
  for (; i < n; ++i) modulated |= fm[i] != 0.0f;
  // The test runs once per block, so the per-sample modulation branch is compiled out of the plain
  // case.
  return modulated ? RenderSineBlock<true>(fm, out, n, target) : RenderSineBlock<false>(fm, out, n, target);
}

template <bool kModulated>
float WarpsOscillator::RenderSineBlock(const float* fm, float* out, int n, float target) {
  const float* sine = WarpsSineTable();
  // The frequency reaches the target on the last sample.
  const float step = (target - frequency_) / static_cast<float>(n);
  float frequency = frequency_;
  float phase = phase_;
  for (int i = 0; i < n; ++i) {
    frequency += step;
    phase += frequency;
    if (phase >= 1.0f) phase -= 1.0f;
    // The phase is turned into 32-bit fixed point, one full cycle being 2^32.
    uint32_t position = static_cast<uint32_t>(phase * 4294967296.0f);
    if constexpr (kModulated) {
      // The input moves the read position by fm / 2 cycles, wrapping.
      float x = fm[i];
      if (!(x > -4.0f)) x = -4.0f;
      if (x > 4.0f) x = 4.0f;
      // fm is scaled by 2^31, so fm 1 adds half a cycle and inverts the sine. The int64 cast
      // followed by uint32 truncation wraps modulo 2^32, so negative inputs move the read position
      // backwards.
      position += static_cast<uint32_t>(static_cast<int64_t>(x * 2147483648.0f));
    }
    // The top 10 bits give an index of 0..1023, so index + 1 reaches at most 1024, inside the
    // 1281-entry table.
    const uint32_t index = position >> 22;
    const float fraction = static_cast<float>(position & 0x3FFFFF) * (1.0f / 4194304.0f);
    out[i] = sine[index] + fraction * (sine[index + 1] - sine[index]);
  }
  // frequency_ is set to the exact target so rounding in the summed steps does not drift from
  // block to block.
  frequency_ = target;
  phase_ = phase;
  return 1.0f;
}

float WarpsOscillator::RenderTriangle(const float* fm, float* out, int n, float target) {
  const float step = (target - frequency_) / static_cast<float>(n);
  float frequency = frequency_;
  float phase = phase_;
  float next = next_sample_;
  float smoothed = smoothed_;
  bool high = high_;
  for (int i = 0; i < n; ++i) {
    frequency += step;
    const float f = ModulatedStep(frequency, fm[i]);
    float self = next;
    float correction = 0.0f;
    phase += f;
    // high marks that this cycle's rising edge at 0.5 has already been corrected, so each edge is
    // corrected only once.
    if (!high && phase >= 0.5f) {
      const float t = (phase - 0.5f) / f;
      self += 0.5f * t * t;
      correction = -0.5f * (1.0f - t) * (1.0f - t);
      high = true;
    }
    // When f is large, both edges can land in one sample, which is why this correction adds to the
    // one above.
    if (phase >= 1.0f) {
      phase -= 1.0f;
      high = false;
      const float t = phase / f;
      self -= 0.5f * t * t;
      correction += 0.5f * (1.0f - t) * (1.0f - t);
    }
    // The square is 0 below half phase and 1 above, plus the correction carried into the next
    // sample.
    next = (phase < 0.5f ? 0.0f : 1.0f) + correction;
    // The square integrated into a triangle of about +-1.
    smoothed += (f * (1.0f / 16.0f)) * (128.0f * self - 64.0f - smoothed);
    out[i] = smoothed;
  }
  frequency_ = target;
  phase_ = phase;
  next_sample_ = next;
  smoothed_ = smoothed;
  high_ = high;
  return 1.0f;
}

float WarpsOscillator::RenderSaw(const float* fm, float* out, int n, float target) {
  const float step = (target - frequency_) / static_cast<float>(n);
  float frequency = frequency_;
  float phase = phase_;
  float next = next_sample_;
  float smoothed = smoothed_;
  for (int i = 0; i < n; ++i) {
    frequency += step;
    const float self = SawStep(phase, next, ModulatedStep(frequency, fm[i]));
    // The 0..1 saw is mapped to ±1 and then lightly smoothed with a one-pole filter at coefficient
    // 0.3.
    smoothed += 0.3f * ((2.0f * self - 1.0f) - smoothed);
    out[i] = smoothed;
  }
  frequency_ = target;
  phase_ = phase;
  next_sample_ = next;
  smoothed_ = smoothed;
  return 1.0f;
}

float WarpsOscillator::RenderImpulseTrain(const float* fm, float* out, int n, float target) {
  const float step = (target - frequency_) / static_cast<float>(n);
  float frequency = frequency_;
  float phase = phase_;
  float next = next_sample_;
  float smoothed = smoothed_;
  float previous = previous_;
  for (int i = 0; i < n; ++i) {
    frequency += step;
    const float self = SawStep(phase, next, ModulatedStep(frequency, fm[i]));
    // The saw's fall at each wrap, differentiated: one positive spike.
    smoothed += 0.25f * ((previous - self) - smoothed);
    previous = self;
    out[i] = 4.0f * smoothed;
  }
  frequency_ = target;
  phase_ = phase;
  next_sample_ = next;
  smoothed_ = smoothed;
  previous_ = previous;
  // The gain grows as the frequency falls. f 0.0047833 gives about 5.23, and the 0.0002 keeps the
  // gain finite near zero.
  return 0.025f / (frequency_ + 0.0002f);
}

float WarpsOscillator::RenderNoise(const float* fm, float* out, int n, float target) {
  // Two-pole low-pass at four times the note's frequency; g approximates
  // tan(pi c) by a polynomial.
  const float c = 4.0f * target;
  const float c2 = c * c;
  filter_g_ = c * (3.1415927f +
                   c2 * (10.335366f + c2 * (40.820698f + c2 * (161.2053f + c2 * (86.462036f + c2 * 2799.8835f)))));
  filter_k_ = 1.0f;
  // g, k and h are the coefficients of a trapezoidal state-variable filter, with damping k = 1.
  // Its low-pass output is taken below.
  filter_h_ = 1.0f / (1.0f + filter_g_ + filter_g_ * filter_g_);
  const float g = filter_g_, k = filter_k_, h = filter_h_;
  float s1 = filter_s1_, s2 = filter_s2_;
  float power = input_power_;
  for (int i = 0; i < n; ++i) {
    const float x = fm[i];
    // A 32-bit word is mapped onto -1..1.
    float value = static_cast<float>(SharedRandomState::GetWord()) * (1.0f / 2147483648.0f) - 1.0f;
    // A loud modulation input takes the place of the noise.
    const float e = x * x - power;
    // The input's power rises quickly (0.01 per sample) and falls slowly (0.0001).
    power += (e > 0.0f ? 0.01f : 0.0001f) * e;
    // Noise is fully replaced once power reaches 1/32. A steady input of 0.5 settles at power
    // 0.25, which gives keep 0 and makes value equal x.
    const float keep = 1.0f - 32.0f * power;
    value = x + (keep > 0.0f ? keep : 0.0f) * (value - x);
    const float u = h * g * (value - (g + k) * s1 - s2);
    const float band = u + s1;
    const float w = g * band;
    const float low = w + s2;
    s1 = band + u;
    s2 = low + w;
    out[i] = low;
  }
  filter_s1_ = s1;
  filter_s2_ = s2;
  input_power_ = power;
  // Only frequency_ is updated, so the phase of the periodic shapes is left where it was.
  frequency_ = target;
  return 1.0f;
}

}  // namespace fent::warps
