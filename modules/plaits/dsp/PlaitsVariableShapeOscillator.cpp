/*
 * Renders a band-limited wave that blends triangle, saw and square, optionally hard-synced to a
 * master phase. It can output either the wave itself or a bent phase for a sine read. The four
 * public calls each pick one instantiation of the Render template: kSync adds master resets,
 * kOutput chooses wave or phase output, and kStill treats the controls as constant. Each sample
 * advances the slave phase and corrects the steps at pw and at the wrap, which the loop handles
 * the same way in every mode. It then adds the plain waveform to the next sample, so the output
 * lags by one sample. All phases and the last control values persist in members across blocks.
 */
#include "modules/plaits/dsp/PlaitsVariableShapeOscillator.h"

#include <algorithm>
#include <cmath>

#include "modules/plaits/dsp/PlaitsBlep.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {
namespace {

// The waveform without band limiting at phase p: a saw blended towards a
// square of width pw, then towards a triangle whose rise takes pw.
inline float NaiveSample(float p, float pw, float slope_up, float slope_down,
                         float triangle_amount, float square_amount) {
  const float saw = p;
  const float square = p < pw ? 0.0f : 1.0f;
  const float triangle = p < pw ? p * slope_up : 1.0f - (p - pw) * slope_down;
  // For example, square_amount 0.5 at p = 0.6 with pw 0.5 gives 0.6 + (1 - 0.6) * 0.5 = 0.8.
  float sample = saw + (square - saw) * square_amount;
  sample += (triangle - sample) * triangle_amount;
  return sample;
}

}  // namespace

void PlaitsVariableShapeOscillator::Init() {
  master_phase_ = 0.0f;
  slave_phase_ = 0.0f;
  next_sample_ = 0.0f;
  previous_pulse_width_ = 0.5f;
  high_ = false;
  master_frequency_ = 0.0f;
  frequency_ = 0.01f;
  pulse_width_ = 0.5f;
  waveshape_ = 0.0f;
  amount_ = 0.0f;
}

void PlaitsVariableShapeOscillator::RenderSynced(float master_frequency, float frequency,
                                                 float pulse_width, float waveshape, float* out,
                                                 size_t size) {
  Render<true, Output::kWave, false>(master_frequency, frequency, pulse_width, waveshape, 0.0f,
                                     out, size);
}

void PlaitsVariableShapeOscillator::RenderUnsynced(float frequency, float pulse_width,
                                                   float waveshape, float* out, size_t size) {
  Render<false, Output::kWave, false>(0.0f, frequency, pulse_width, waveshape, 0.0f, out, size);
}

void PlaitsVariableShapeOscillator::RenderPhaseOutput(float master_frequency, float frequency,
                                                      float pulse_width, float waveshape,
                                                      float amount, float* out, size_t size) {
  Render<false, Output::kPhase, false>(master_frequency, frequency, pulse_width, waveshape, amount,
                                       out, size);
}

void PlaitsVariableShapeOscillator::RenderSyncedPhaseOutput(float master_frequency,
                                                            float frequency, float pulse_width,
                                                            float waveshape, float amount,
                                                            float* out, size_t size) {
  Render<true, Output::kPhase, false>(master_frequency, frequency, pulse_width, waveshape, amount,
                                      out, size);
}

template <bool kSync, PlaitsVariableShapeOscillator::Output kOutput, bool kStill>
void PlaitsVariableShapeOscillator::Render(float master_frequency, float frequency,
                                           float pulse_width, float waveshape, float amount,
                                           float* out, size_t size) {
  master_frequency = std::min(master_frequency, 0.25f);
  frequency = std::min(frequency, 0.25f);
  if (frequency >= 0.25f) {
    pulse_width = 0.5f;
  } else {
    // Keeps each segment at least 2f of phase wide, so at most one pw crossing and one wrap can
    // fall in a step.
    pulse_width = std::clamp(pulse_width, frequency * 2.0f, 1.0f - 2.0f * frequency);
  }

  // A free-running wave whose frequency, width and shape are all held (a
  // sustained note) renders with them as constants: the shape blend and the
  // slopes, divisions included, are worked out once for the block.
  if constexpr (!kSync && kOutput == Output::kWave && !kStill) {
    // The !kStill test in the guard stops the nested call from re-entering this branch.
    if (PlaitsParameterInterpolator::Still(frequency_, frequency, size) &&
        PlaitsParameterInterpolator::Still(pulse_width_, pulse_width, size) &&
        PlaitsParameterInterpolator::Still(waveshape_, waveshape, size)) {
      Render<false, Output::kWave, true>(master_frequency, frequency, pulse_width, waveshape,
                                         amount, out, size);
      return;
    }
  }

  PlaitsParameterInterpolator master_fm(&master_frequency_, master_frequency, size);
  PlaitsParameterInterpolator fm(&frequency_, frequency, size);
  PlaitsParameterInterpolator pwm(&pulse_width_, pulse_width, size);
  PlaitsParameterInterpolator waveshape_modulation(&waveshape_, waveshape, size);
  PlaitsParameterInterpolator amount_modulation(&amount_, amount, size);

  // In the kStill instantiation, fm, pwm and waveshape_modulation are never stepped, so these
  // values stand in for every sample.
  const float still_f = fm.value();
  const float still_pw = pwm.value();
  const float still_shape = waveshape_modulation.value();

  float next_sample = next_sample_;
  float master_phase = master_phase_;
  float slave_phase = slave_phase_;
  bool high = high_;
  float previous_pw = previous_pulse_width_;

  for (size_t i = 0; i < size; ++i) {
    bool reset = false;
    bool transition_during_reset = false;
    float reset_time = 0.0f;

    float this_sample = next_sample;
    next_sample = 0.0f;

    const float mf = master_fm.Next();
    const float f = kStill ? still_f : fm.Next();
    const float pw = kStill ? still_pw : pwm.Next();
    const float shape = kStill ? still_shape : waveshape_modulation.Next();
    // The amount ramp is stepped every sample, even for wave output, where the target is 0.
    const float mod_amount = amount_modulation.Next();
    // Shape 0 gives a pure triangle (triangle_amount 1), 0.5 gives a saw (both 0), and 1 gives a
    // square (square_amount 1). For example, shape 0.75 gives square_amount 0.5.
    const float square_amount = std::max(shape - 0.5f, 0.0f) * 2.0f;
    const float triangle_amount = std::max(1.0f - shape * 2.0f, 0.0f);
    const float slope_up = 1.0f / pw;
    const float slope_down = 1.0f / (1.0f - pw);

    if constexpr (kSync) {
      master_phase += mf;
      if (master_phase >= 1.0f) {
        master_phase -= 1.0f;
        // The fraction of the step that came after the master wrapped. For example, mf 0.05 and a
        // wrapped phase of 0.02 give 0.4.
        reset_time = master_phase / mf;
        // The slave phase at the moment of reset. For example, slave_phase 0.3, f 0.1 and
        // reset_time 0.4 give 0.36.
        float slave_phase_at_reset = slave_phase + (1.0f - reset_time) * f;
        reset = true;
        // A wrap or pw crossing that happens before the reset must still get its correction, so
        // the flag keeps the edge loop running.
        if (slave_phase_at_reset >= 1.0f) {
          slave_phase_at_reset -= 1.0f;
          transition_during_reset = true;
        }
        if (!high && slave_phase_at_reset >= pw) transition_during_reset = true;
        // At the reset the wave drops from this value to 0, so a step of that height is taken out.
        const float value = NaiveSample(slave_phase_at_reset, pw, slope_up, slope_down,
                                        triangle_amount, square_amount);
        this_sample -= value * PlaitsThisStepCorrection(reset_time);
        next_sample -= value * PlaitsNextStepCorrection(reset_time);
      }
    } else if constexpr (kOutput == Output::kPhase) {
      // The carrier runs beside the free wave without resetting it.
      master_phase += mf;
      if (master_phase >= 1.0f) master_phase -= 1.0f;
    }

    slave_phase += f;
    // Without a reset this always runs. With a reset it runs only if an edge preceded it. Each
    // pass handles the pw edge and then the wrap, leaving through a break once the phase is below
    // the next threshold.
    while (transition_during_reset || !reset) {
      if (!high) {
        if (slave_phase < pw) break;
        const float t = (slave_phase - pw) / (previous_pw - pw + f);
        const float triangle_step = (slope_up + slope_down) * f * triangle_amount;
        this_sample += square_amount * PlaitsThisStepCorrection(t);
        next_sample += square_amount * PlaitsNextStepCorrection(t);
        this_sample -= triangle_step * PlaitsThisSlopeCorrection(t);
        next_sample -= triangle_step * PlaitsNextSlopeCorrection(t);
        high = true;
      }
      if (high) {
        if (slave_phase < 1.0f) break;
        slave_phase -= 1.0f;
        const float t = slave_phase / f;
        const float triangle_step = (slope_up + slope_down) * f * triangle_amount;
        // At the wrap the saw and square parts both fall from 1 to 0, so the blend falls by 1 -
        // triangle_amount. The triangle part is continuous there and needs only a slope
        // correction.
        this_sample -= (1.0f - triangle_amount) * PlaitsThisStepCorrection(t);
        next_sample -= (1.0f - triangle_amount) * PlaitsNextStepCorrection(t);
        this_sample += triangle_step * PlaitsThisSlopeCorrection(t);
        next_sample += triangle_step * PlaitsNextSlopeCorrection(t);
        high = false;
      }
    }

    if (reset) {
      // The slave restarts from 0 and runs for the rest of the step. For example, reset_time 0.4
      // with f 0.1 gives 0.04.
      slave_phase = reset_time * f;
      high = false;
    }

    next_sample += NaiveSample(slave_phase, pw, slope_up, slope_down, triangle_amount,
                               square_amount);
    previous_pw = pw;
    if constexpr (kOutput == Output::kWave) {
      out[i] = 2.0f * this_sample - 1.0f;
    } else if constexpr (kSync) {
      // At p = 0.5, Q = 1 and the window Q(2 - Q) is 1. With pw 0.5 the bend term vanishes, so the
      // output is p + wave * amount.
      const float p = master_phase;
      const float p2 = p * p;
      const float q = 4.0f * p * (1.0f - p);
      out[i] = p + 2.0f * std::fabs(pw - 0.5f) * (p2 * p2 - p) +
               this_sample * mod_amount * q * (2.0f - q);
    } else {
      // The master phase wraps on its own here and never resets the wave.
      out[i] = this_sample * mod_amount + master_phase;
    }
  }

  next_sample_ = next_sample;
  master_phase_ = master_phase;
  slave_phase_ = slave_phase;
  high_ = high;
  previous_pulse_width_ = previous_pw;
}


}  // namespace fent::plaits
