/*
 * Renders two-operator FM with four inner steps per output sample, using 32-bit phases that wrap
 * on overflow. ComputeTargets turns the knobs into frequency, index and feedback targets, and
 * Render hands the stored member values and those targets to interpolators that step once per
 * output sample. Phases, the smoothed carrier used for feedback and the decimator's carries are
 * copied into locals and written back after the loop, so the next block continues from where this
 * one stopped.
 */
#include "modules/plaits/engines/FMEngine.h"

#include <algorithm>

#include "modules/plaits/dsp/tables/PlaitsFmFrequencyTable.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"
#include "modules/plaits/dsp/PlaitsUnit.h"

namespace fent::plaits {
namespace {

// 55 Hz at the design rate.
constexpr float kStartFrequency = 0.0011488889f;
constexpr int kOversampling = 4;
// Half of a symmetric decimation filter over two output samples.
constexpr float kDecimator[kOversampling] = {0.02442415f, 0.09297315f, 0.16712938f, 0.21547332f};

// A fraction of a turn (any sign, a few turns at most) in 32-bit phase units.
inline uint32_t Turns(float x) {
  // Going through int64 lets a negative turn wrap modulo 2^32: 0.25 gives 1073741824, and -0.25
  // gives -1073741824, stored as 3221225472, the same angle.
  return static_cast<uint32_t>(static_cast<int64_t>(x * 4294967296.0f));
}


}  // namespace

// Both frequencies start at kStartFrequency, so the first block ramps from there to its targets.
void FMEngine::Init(PlaitsBufferAllocator*) {
  carrier_phase_ = 0;
  modulator_phase_ = 0;
  sub_phase_ = 0;
  carrier_frequency_ = kStartFrequency;
  modulator_frequency_ = kStartFrequency;
  amount_ = 0.0f;
  feedback_ = 0.0f;
  previous_sample_ = 0.0f;
  out_carry_ = 0.0f;
  aux_carry_ = 0.0f;
}

FMEngine::Targets FMEngine::ComputeTargets(const PlaitsEngineParameters& p) {
  Targets t;
  const float ratio = PlaitsFmRatioSemitones(p.harmonics);
  // The modulator sits HARMONICS' ratio in semitones above the carrier, and both run 24 semitones
  // under the note.
  const float modulator_note = p.note - 24.0f + ratio;
  // Clamped to 0.5 cycles per inner step. The carrier is not clamped.
  t.modulator_frequency = std::clamp(PlaitsNoteToFrequency(modulator_note), 0.0f, 0.5f);
  t.carrier_frequency = PlaitsNoteToFrequency(p.note - 24.0f);
  // High modulators fade the modulation out before they alias.
  const float hf = std::clamp(2.8f - 0.025f * modulator_note, 0.0f, 1.0f);
  // The fade reaches zero at modulator note 112 and is full at 72 or below: 2.8 - 0.025 * 72 = 1.
  const float index = PlaitsUnit(p.timbre) * hf;
  // Squaring curves the index: TIMBRE's unit value 0.5 with no fade gives 2 * 0.25 = 0.5 turns of
  // peak carrier phase deviation.
  t.amount = 2.0f * index * index;
  t.feedback = 2.0f * PlaitsUnit(p.morph) - 1.0f;
  return t;
}

void FMEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                      size_t size, bool*) {
  const Targets t = ComputeTargets(parameters);
  PlaitsParameterInterpolator carrier_fm(&carrier_frequency_, t.carrier_frequency, size);
  PlaitsParameterInterpolator modulator_fm(&modulator_frequency_, t.modulator_frequency, size);
  PlaitsParameterInterpolator amount_ramp(&amount_, t.amount, size);
  PlaitsParameterInterpolator feedback_ramp(&feedback_, t.feedback, size);

  uint32_t carrier_phase = carrier_phase_;
  uint32_t modulator_phase = modulator_phase_;
  uint32_t sub_phase = sub_phase_;
  float previous = previous_sample_;
  float out_carry = out_carry_;
  float aux_carry = aux_carry_;

  for (size_t i = 0; i < size; ++i) {
    const float amount = amount_ramp.Next();
    const float feedback = feedback_ramp.Next();
    // Only one feedback kind is active at a time. At feedback -1, phase_feedback is 0.5 and the
    // modulator's increment is scaled by 1 + 0.5 * previous. At +1, the modulator's phase is
    // offset by 0.25 * previous turns.
    const float phase_feedback = feedback < 0.0f ? 0.5f * feedback * feedback : 0.0f;
    const float carrier_feedback = feedback > 0.0f ? 0.25f * feedback * feedback : 0.0f;
    // The carrier increment is converted once per output sample. The modulator's stays in float
    // because feedback rescales it at every inner step.
    const uint32_t carrier_increment = Turns(carrier_fm.Next());
    const float modulator_increment = modulator_fm.Next();

    // Each inner step weighs into two outputs: this one with the table reversed, the next one
    // through the carry. The four weights sum to 0.5, so a constant input comes out at unity gain.
    float out_sum = out_carry;
    float aux_sum = aux_carry;
    out_carry = 0.0f;
    aux_carry = 0.0f;
    for (int j = 0; j < kOversampling; ++j) {
      modulator_phase += Turns(modulator_increment * (1.0f + previous * phase_feedback));
      const float modulator = PlaitsSine(modulator_phase + Turns(carrier_feedback * previous));
      carrier_phase += carrier_increment;
      const float carrier = PlaitsSine(carrier_phase + Turns(amount * modulator));
      // Halving the carrier increment puts the sub an octave down.
      sub_phase += carrier_increment >> 1;
      const float sub = PlaitsSine(sub_phase + Turns(0.25f * amount * carrier));
      // previous follows the carrier through a one-pole with coefficient 0.05 per inner step and
      // feeds the next step's feedback.
      previous += 0.05f * (carrier - previous);

      out_sum += carrier * kDecimator[kOversampling - 1 - j];
      out_carry += carrier * kDecimator[j];
      aux_sum += sub * kDecimator[kOversampling - 1 - j];
      aux_carry += sub * kDecimator[j];
    }
    out[i] = out_sum;
    aux[i] = aux_sum;
  }

  // Stored back so phases, feedback and the carried half-sums run on across blocks.
  carrier_phase_ = carrier_phase;
  modulator_phase_ = modulator_phase;
  sub_phase_ = sub_phase;
  previous_sample_ = previous;
  out_carry_ = out_carry;
  aux_carry_ = aux_carry;
}

}  // namespace fent::plaits
