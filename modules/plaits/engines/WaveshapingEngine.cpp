/*
 * Renders a variable-slope oscillator into out and a symmetric one into aux. Each sample then
 * passes through a blend of two adjacent waveshaper tables and the folder table. Aux is replaced
 * by a sine of the triangle, cross-faded toward the negated second fold. Shape, folder gain and
 * overtone gain ramp across each block from the last block's values. AntiAliasGain pulls the shape
 * and fold amounts back as the note's frequency times the slope rises.
 */
#include "modules/plaits/engines/WaveshapingEngine.h"

#include <algorithm>
#include <cmath>

#include "modules/plaits/dsp/PlaitsHermite.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"
#include "modules/plaits/dsp/PlaitsUnit.h"
#include "modules/plaits/dsp/tables/PlaitsWaveshaperTables.h"

namespace fent::plaits {
namespace {

// NaN reads as 0.

}  // namespace

void WaveshapingEngine::Init(PlaitsBufferAllocator*) {
  slope_.Init();
  triangle_.Init();
  shape_ = 0.0f;
  folder_gain_ = 0.0f;
  overtone_gain_ = 0.0f;
}

// Example with order 16, factor 3 and f0 = 0.1: (0.3 − 0.03125) / (0.5 − 0.03125) = 0.573, so d =
// 0.427 and the gain is 0.078.
float WaveshapingEngine::AntiAliasGain(float f0, float factor, float order) {
  const float d =
      std::clamp(1.0f - (f0 * factor - 0.5f / order) / (0.5f - 0.5f / order), 0.0f, 1.0f);
  return d * d * d;
}

float WaveshapingEngine::Fold(float index, bool second) {
  const float* table = second ? kPlaitsFold2 : kPlaitsFold;
  // Position 512 x index over T[j] = entry j + 1, kept where all four points
  // exist.
  const float p = std::clamp(index * 512.0f, 0.0f, 511.0f);
  // p is capped at 511, so the four reads reach table[514] at most; an index outside 0..1 holds at
  // the table's ends.
  const int j = static_cast<int>(p);
  const float* t = table + j;  // t[0] is T[j - 1]
  return PlaitsHermite(t[0], t[1], t[2], t[3], p - static_cast<float>(j));
}

void WaveshapingEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                               size_t size, bool*) {
  const float harmonics = PlaitsUnit(parameters.harmonics);
  const float timbre = PlaitsUnit(parameters.timbre);
  const float morph = PlaitsUnit(parameters.morph);
  const float f0 = PlaitsNoteToFrequency(parameters.note);

  slope_.RenderSlope(f0, 0.5f + 0.45f * morph, out, size);
  triangle_.RenderSlope(f0, 0.5f, aux, size);

  // Slope is 3 with MORPH at the middle and 5.5 at either end.
  const float slope = 3.0f + 5.0f * std::fabs(morph - 0.5f);
  const float shape_attenuation = AntiAliasGain(f0, slope, 16.0f);
  const float folder_attenuation = AntiAliasGain(
      f0, slope * (3.0f + 10.0f * std::fabs(harmonics - 0.5f) * shape_attenuation), 12.0f);
  // Two passes of x(2 − x) bend TIMBRE upward: at 0.5, u = 0.75 and the overtone gain is 0.9375.
  const float u = timbre * (2.0f - timbre);

  PlaitsParameterInterpolator shape_ramp(&shape_, 0.5f + (harmonics - 0.5f) * shape_attenuation,
                                         size);
  PlaitsParameterInterpolator folder_ramp(&folder_gain_,
                                          0.03f + 0.46f * timbre * folder_attenuation, size);
  PlaitsParameterInterpolator overtone_ramp(&overtone_gain_, u * (2.0f - u), size);

  for (size_t i = 0; i < size; ++i) {
    const float s = shape_ramp.Next() * 3.9999f;
    // The clamp keeps k + 1 a valid table.
    const int k = std::clamp(static_cast<int>(s), 0, kPlaitsWaveshaperCount - 2);
    const float blend_fraction = s - static_cast<float>(k);
    const float x = 127.0f * out[i] + 128.0f;
    const int xi = static_cast<int>(x);
    // The triangle's −1..1 maps to 1..255; masking with 255 wraps anything outside, and index + 1
    // may read entry 256.
    const int index = xi & 255;
    const float fraction = x - static_cast<float>(xi);
    const int16_t* a = kPlaitsWaveshaperTables[k];
    const int16_t* b = kPlaitsWaveshaperTables[k + 1];
    const float va = (a[index] + (a[index + 1] - a[index]) * fraction) * (1.0f / 32768.0f);
    const float vb = (b[index] + (b[index + 1] - b[index]) * fraction) * (1.0f / 32768.0f);
    const float shaped = va + (vb - va) * blend_fraction;
    // Centres the folder's input on 0.5. The folder gain is at most 0.49, so a shaped value of ±1
    // stays within 0.01..0.99.
    const float fold_index = shaped * folder_ramp.Next() + 0.5f;

    out[i] = Fold(fold_index, false);
    // Maps the triangle's −1..1 to phase 0.25..0.75, and the floor wraps any overshoot.
    float phase = 0.25f * aux[i] + 0.5f;
    phase -= std::floor(phase);
    const float sine = PlaitsSine(phase);
    aux[i] = sine + (-Fold(fold_index, true) - sine) * overtone_ramp.Next();
  }
}

}  // namespace fent::plaits
