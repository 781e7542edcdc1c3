/*
 * Renders one windowed formant grain per carrier cycle. Warp maps the carrier phase and shape onto
 * the phase of a raised sine, which Grainlet uses as a window over the formant sine. Render ramps
 * frequencies, shape and bleed across the block and advances both phases. At each carrier wrap it
 * restarts the formant and band-limits the jump between the grain's end and the next grain's start
 * with the step corrections. The output is delayed by one sample through next_sample_.
 */
#include "modules/plaits/dsp/oscillators/PlaitsGrainletOscillator.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsBlep.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineWrapped.h"

namespace fent::plaits {
namespace {

// Phase of the window's raised sine at carrier phase p: three families,
// from a short pulse (shape 0) through an asymmetric hump to a half-cycle
// (shape 1).
float Warp(float phase, float shape) {
  // Shape splits into three ranges by k = floor(3·shape), with fraction giving the position within
  // the range. Shape 1 gives k = 3, which falls to the last branch with fraction 0.
  const float x = 3.0f * shape;
  const int k = static_cast<int>(x);
  const float fraction = x - static_cast<float>(k);
  if (k <= 0) {
    const float t = 1.0f - fraction;
    // The window phase runs from 0.75 (window 0) through 1.25 (peak 0.5) to 1.75 (0). At fraction
    // 0 the slope is 16, so the pulse is over by carrier phase 1/16; at fraction 1 it spans the
    // whole cycle.
    return std::min(phase * (1.0f + 15.0f * t * t * t), 1.0f) + 0.75f;
  }
  if (k == 1) {
    const float t = 1.0f - fraction;
    const float b = 0.001f + 0.499f * t * t * t;
    // Piecewise-linear: the rising half of the window is squeezed into phase 0..b and the falling
    // half into b..1. b goes from 0.5 (symmetric) down to 0.001.
    const float w = phase < b ? phase * 0.5f / b : 0.5f + (phase - b) * 0.5f / (1.0f - b);
    return w + 0.75f;
  }
  // The window starts at its peak (0.25) and falls to zero at 0.75. At fraction 0 this takes the
  // whole cycle; at fraction 1 the slope is 15, so it ends by phase 1/30.
  return std::min(0.25f + phase * (0.5f + 14.5f * fraction * fraction * fraction), 0.75f);
}

}  // namespace

void PlaitsGrainletOscillator::Init() {
  carrier_phase_ = 0.0f;
  formant_phase_ = 0.0f;
  next_sample_ = 0.0f;
  carrier_frequency_ = 0.0f;
  formant_frequency_ = 0.0f;
  shape_ = 0.0f;
  bleed_ = 0.0f;
}

float PlaitsGrainletOscillator::Grainlet(float carrier_phase, float formant_phase, float shape,
                                         float bleed) {
  const float window = 0.25f * (1.0f + PlaitsSineWrapped(Warp(carrier_phase, shape)));
  // Bleed adds a constant under the formant sine, so the window itself comes through. Dividing by
  // 1 + bleed keeps the bracket's peak at 1.
  return window * (PlaitsSineWrapped(formant_phase) + bleed) / (1.0f + bleed);
}

void PlaitsGrainletOscillator::Render(float carrier_frequency, float formant_frequency,
                                      float shape, float bleed, float* out, size_t size) {
  carrier_frequency = std::min(carrier_frequency, 0.125f);
  formant_frequency = std::min(formant_frequency, 0.25f);
  PlaitsParameterInterpolator carrier_fm(&carrier_frequency_, carrier_frequency, size);
  PlaitsParameterInterpolator formant_fm(&formant_frequency_, formant_frequency, size);
  PlaitsParameterInterpolator shape_ramp(&shape_, shape, size);
  PlaitsParameterInterpolator bleed_ramp(&bleed_, bleed, size);

  float next_sample = next_sample_;
  float carrier_phase = carrier_phase_;
  float formant_phase = formant_phase_;
  for (size_t i = 0; i < size; ++i) {
    float this_sample = next_sample;
    next_sample = 0.0f;
    const float fc = carrier_fm.Next();
    const float ff = formant_fm.Next();
    const float s = shape_ramp.Next();
    const float b = bleed_ramp.Next();

    carrier_phase += fc;
    if (carrier_phase >= 1.0f && fc > 0.0f) {
      carrier_phase -= 1.0f;
      // Example: fc 0.1 with the phase at 0.04 after wrapping means the wrap happened 0.4 of a
      // sample ago.
      const float reset_time = carrier_phase / fc;
      // Shape and bleed as they were at the moment of the reset.
      const float before =
          Grainlet(1.0f, formant_phase + (1.0f - reset_time) * ff,
                   s - reset_time * shape_ramp.increment(), b - reset_time * bleed_ramp.increment());
      // After the reset, both phases are zero.
      const float after = Grainlet(0.0f, 0.0f, s, b);
      const float jump = after - before;
      this_sample += jump * PlaitsThisStepCorrection(reset_time);
      next_sample += jump * PlaitsNextStepCorrection(reset_time);
      // The formant restarts from zero and has already run for reset_time of a sample.
      formant_phase = reset_time * ff;
    } else {
      formant_phase += ff;
      if (formant_phase >= 1.0f) formant_phase -= 1.0f;
    }
    // The naive grain value goes to the next sample, leaving room for the correction on both sides
    // of a jump.
    next_sample += Grainlet(carrier_phase, formant_phase, s, b);
    out[i] = this_sample;
  }
  next_sample_ = next_sample;
  carrier_phase_ = carrier_phase;
  formant_phase_ = formant_phase;
}

}  // namespace fent::plaits
