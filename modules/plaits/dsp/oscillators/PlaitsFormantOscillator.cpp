/*
 * Renders a formant tone from three phases: a carrier, a discontinuity phase at twice the
 * carrier's rate, and a formant phase that restarts at each discontinuity wrap, twice per carrier
 * cycle. Sample is stateless and maps these phases plus mode and shape to a value. Render ramps
 * all four parameters across the block and advances the phases. At each restart it evaluates
 * Sample just before and just after the reset, and spreads the jump over this and the next sample
 * with the step corrections. The output therefore lags one sample through next_sample_.
 */
#include "modules/plaits/dsp/oscillators/PlaitsFormantOscillator.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsBlep.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineWrapped.h"

namespace fent::plaits {

void PlaitsFormantOscillator::Init() {
  carrier_phase_ = 0.0f;
  discontinuity_phase_ = 0.0f;
  formant_phase_ = 0.0f;
  next_sample_ = 0.0f;
  carrier_frequency_ = 0.0f;
  formant_frequency_ = 0.0f;
  mode_ = 0.0f;
  shape_ = 0.0f;
}

float PlaitsFormantOscillator::Sample(float c, float d, float p, float m, float s) {
  // The ramp falls from 1 at d = 0 to 0 at d = 1, fading the formant toward each restart.
  float ramp = 0.5f * (1.0f + PlaitsSineWrapped(0.5f * d + 0.25f));
  float shift;
  float offset;
  if (s < 0.333f) {
    offset = 1.0f;
    shift = 0.25f + 1.5f * s;
  } else if (s < 0.666f) {
    shift = 0.997f - 0.75f * s;
    offset = -PlaitsSineWrapped(shift);
  } else {
    shift = 0.997f - 0.75f * s;
    offset = 0.001f;
  }
  float contour;
  // Below mode 0.5, y blends the contour from flat 1 toward a sine at the carrier rate and scales
  // the ramp only in the second half cycle. At m = 0.5 both branches give the sine of c + 0.25.
  if (m < 0.5f) {
    const float y = 2.0f * m;
    if (c >= 0.5f) ramp *= y;
    contour = 1.0f + (PlaitsSineWrapped(c + 0.25f) - 1.0f) * y;
  } else {
    contour = PlaitsSineWrapped(c + 0.5f * m);
  }
  return contour * (ramp * (PlaitsSineWrapped(p + shift) + offset) - offset);
}

void PlaitsFormantOscillator::Render(float carrier_frequency, float formant_frequency, float mode,
                                     float shape, float* out, size_t size) {
  // The carrier is capped at 0.125, so the discontinuity phase never exceeds 0.25 cycle per
  // sample.
  carrier_frequency = std::min(carrier_frequency, 0.125f);
  formant_frequency = std::min(formant_frequency, 0.25f);
  PlaitsParameterInterpolator carrier_fm(&carrier_frequency_, carrier_frequency, size);
  PlaitsParameterInterpolator formant_fm(&formant_frequency_, formant_frequency, size);
  PlaitsParameterInterpolator mode_ramp(&mode_, mode, size);
  PlaitsParameterInterpolator shape_ramp(&shape_, shape, size);

  float next_sample = next_sample_;
  float carrier_phase = carrier_phase_;
  float discontinuity_phase = discontinuity_phase_;
  float formant_phase = formant_phase_;
  for (size_t i = 0; i < size; ++i) {
    float this_sample = next_sample;
    next_sample = 0.0f;
    const float fc = carrier_fm.Next();
    const float ff = formant_fm.Next();
    const float m = mode_ramp.Next();
    const float s = shape_ramp.Next();

    carrier_phase += fc;
    discontinuity_phase += 2.0f * fc;
    // The fc > 0 test keeps the division below from dividing by zero.
    if (discontinuity_phase >= 1.0f && fc > 0.0f) {
      discontinuity_phase -= 1.0f;
      // Example: fc 0.1 and a discontinuity phase of 1.06 after wrapping to 0.06 give 0.06 / 0.2 =
      // 0.3 of a sample since the restart.
      const float reset_time = discontinuity_phase / (2.0f * fc);
      const bool wrapped = carrier_phase >= 1.0f;
      // The value at the instant the half cycle ended: the formant is advanced to that instant,
      // and mode and shape are rolled back by reset_time increments so they match it.
      const float before =
          Sample(wrapped ? 1.0f : 0.5f, 1.0f, formant_phase + (1.0f - reset_time) * ff,
                 m - reset_time * mode_ramp.increment(),
                 s - reset_time * shape_ramp.increment());
      const float after = Sample(wrapped ? 0.0f : 0.5f, 0.0f, 0.0f, m, s);
      const float jump = after - before;
      this_sample += jump * PlaitsThisStepCorrection(reset_time);
      next_sample += jump * PlaitsNextStepCorrection(reset_time);
      formant_phase = reset_time * ff;
      // A carrier past 1 is resynchronised to half the discontinuity phase so both stay aligned;
      // exactly 1.0 is left for the subtraction below.
      if (carrier_phase > 1.0f) carrier_phase = 0.5f * discontinuity_phase;
    } else {
      formant_phase += ff;
      if (formant_phase >= 1.0f) formant_phase -= 1.0f;
    }
    if (carrier_phase >= 1.0f) carrier_phase -= 1.0f;
    next_sample += Sample(carrier_phase, discontinuity_phase, formant_phase, m, s);
    out[i] = this_sample;
  }
  next_sample_ = next_sample;
  carrier_phase_ = carrier_phase;
  discontinuity_phase_ = discontinuity_phase;
  formant_phase_ = formant_phase;
}

}  // namespace fent::plaits
