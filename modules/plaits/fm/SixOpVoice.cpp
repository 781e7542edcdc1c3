/*
 * Turns a patch into per-operator frequency ratios and level headroom once per patch change. Each
 * render then derives the note's base frequency, steps the pitch and operator envelopes or reads
 * them at a position, and merges envelope, keyboard scaling, velocity and brightness into operator
 * levels. Frequencies and amplitudes then go to the algorithm's kernels. Render calls ApplyPatch
 * itself and returns without writing when it applies one. Velocity and note are latched on a
 * rising gate, or on every drone render. Operator phases and feedback state carry across renders.
 */
#include "modules/plaits/fm/SixOpVoice.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"

namespace fent::plaits {
namespace {

// Amplitude modulation sensitivity 0..3 as a depth factor.
constexpr float kAmpModSensitivity[4] = {0.0f, 0.2588f, 0.4274f, 1.0f};

// Velocity 0..1 to its response, (i / 16)^(1/3) at 17 points.
struct VelocityCurve {
  float v[17];
};
// Filled once at static initialization; the seventeenth point lets index 15 interpolate all the
// way to 1.
const VelocityCurve kVelocityCurve = [] {
  VelocityCurve c{};
  for (int i = 0; i < 17; ++i) c.v[i] = std::cbrt(static_cast<float>(i) / 16.0f);
  return c;
}();

float VelocityResponse(float velocity) {
  const float x = std::clamp(velocity, 0.0f, 1.0f) * 16.0f;  // NaN stays NaN
  if (!(x >= 0.0f)) return 0.0f;
  // Example: velocity 0.8 gives x = 12.8 and i = 12, so about 0.908 + 0.8 × 0.025 ≈ 0.928.
  // Velocity 1 gives i = 15 with weight 1, which reads the last point.
  const int i = std::min(static_cast<int>(x), 15);
  return kVelocityCurve.v[i] + (kVelocityCurve.v[i + 1] - kVelocityCurve.v[i]) *
                                   (x - static_cast<float>(i));
}

// 2^(s/12) for any s, octaves beyond +-120 semitones folded into a gain.
float SemitonesToRatioWide(float s) {
  float gain = 1.0f;
  // Non-finite or huge input becomes 0 semitones, a ratio of 1. Each 120 semitones is ten octaves,
  // a factor of 1024, so 130 semitones becomes 1024 × 2^(10/12).
  if (!(s > -1e6f && s < 1e6f)) s = 0.0f;
  while (s > 120.0f) {
    s -= 120.0f;
    gain *= 1024.0f;
  }
  while (s < -120.0f) {
    s += 120.0f;
    gain *= 1.0f / 1024.0f;
  }
  return gain * SemitonesToRatio(s);
}

float KeyboardScaling(const Dx7Patch::Operator& op, float note) {
  // Distance above the break point plus 15. Positive distances use the right curve and depth, zero
  // and below the left. Curves 0 and 3 are linear; 1 and 2 rise as a cube that caps at 96 past
  // about 95.5 notes. Curves 0 and 1 lower the level, 2 and 3 raise it. Example: break point 39,
  // note 66, curve 0, depth 99 gives x = 12 and -12 × 0.02677 × 99 ≈ -31.8.
  const float x = note - static_cast<float>(op.break_point) - 15.0f;
  const bool right = x > 0.0f;
  const int curve = right ? op.right_curve : op.left_curve;
  const int depth = right ? op.right_depth : op.left_depth;
  const float ax = std::fabs(x);
  float e;
  if (curve == 0 || curve == 3) {
    e = ax;
  } else {
    const float u = std::min(ax * 0.010467f, 1.0f);
    e = 96.0f * u * u * u;
  }
  if (curve < 2) e = -e;
  return e * 0.02677f * static_cast<float>(depth);
}

// Holds x to the exponents a float can take; NaN reads as the lowest.
float ExponentRange(float x) {
  // Keeps exponents between -126 and 126, so both fast powers give finite, normal floats.
  if (!(x > -126.0f)) return -126.0f;
  return x < 126.0f ? x : 126.0f;
}

}  // namespace

float Pow2Fast1(float x) {
  // The float whose bits are 1.0f's bits plus x in the exponent's units: a
  // straight-line 2^x between whole numbers.
  const float bits = 1065353216.0f + 8388608.0f * ExponentRange(x);
  return std::bit_cast<float>(static_cast<int32_t>(bits));
}

float Pow2Fast2(float x) {
  x = ExponentRange(x);
  // n is the floor of x. For a negative whole number such as -1 it becomes -2 with f = 1, and the
  // mantissa's 2 at f = 1 still gives 2 × 2^-2 = 0.5.
  int32_t n = static_cast<int32_t>(x);
  if (x < 0.0f) n -= 1;
  const float f = x - static_cast<float>(n);
  const float mantissa = 1.0f + f * (0.6565f + 0.3435f * f);
  return std::ldexp(mantissa, n);
}

void SixOpVoice::Init(const FmAlgorithms* algorithms, float sample_rate) {
  algorithms_ = algorithms;
  sample_rate_ = sample_rate;
  sample_period_ = 1.0f / sample_rate;
  // Cycles per sample of 55 Hz. Render takes it two octaves down and 9 semitones below the note,
  // so note 60 gives 0.25 × 55 × 2^(51/12) ≈ 261.6 Hz.
  a0_ = 55.0f / sample_rate;
  previous_gate_ = false;
  const float scale = 44100.0f / sample_rate;
  for (int i = 0; i < kDx7OperatorCount; ++i) {
    operators_[i] = FmOperatorState{};
    op_envelope_[i].Init(scale, true);
    ratio_[i] = 0.0f;
    headroom_[i] = 0.0f;
    level_[i] = 0.0f;
  }
  pitch_envelope_.Init(scale, false);
  velocity_term_ = 10.0f;
  latched_note_ = 48.0f;
  feedback_state_[0] = feedback_state_[1] = 0.0f;
  patch_ = nullptr;
  patch_changed_ = true;
}

bool SixOpVoice::ApplyPatch() {
  // A null patch leaves the change flag set, so the patch applies once one is given.
  if (!patch_changed_ || patch_ == nullptr) return false;
  const Dx7Patch& patch = *patch_;
  pitch_envelope_.SetPitch(patch.pitch_envelope.rate, patch.pitch_envelope.level);
  for (int i = 0; i < kDx7OperatorCount; ++i) {
    const Dx7Patch::Operator& op = patch.op[i];
    const int level = SixOpLevelCurve(op.output_level);
    op_envelope_[i].SetOperator(op.rate, op.level, level);
    // Render caps the added keyboard, velocity and brightness terms at this headroom. Where the
    // level curve gives 127 they can only lower the level.
    headroom_[i] = static_cast<float>(127 - level);

    // Detune 0..14 spans ±0.105 semitone; 7 gives none.
    const float detune = -0.105f + 0.015f * static_cast<float>(op.detune);
    float semitones;
    float factor = 1.0f;
    if (op.mode == 0) {
      // Ratio mode: coarse 0 stands for 0.5, and fine adds 1% per step as a factor, so coarse 3
      // with fine 50 gives 3 × 1.5 = 4.5.
      const float coarse = op.coarse == 0 ? 0.5f : static_cast<float>(op.coarse);
      semitones = 12.0f * std::log2(coarse) + detune;
      factor = 1.0f + 0.01f * static_cast<float>(op.fine);
    } else {
      // 1 Hz times 10^((coarse mod 4) + fine / 100).
      semitones = static_cast<float>((op.coarse & 3) * 100 + op.fine) * 0.39864f + detune;
    }
    // In fixed mode 0.39864 semitones per step makes 100 steps one decade, and only coarse's low
    // two bits count. Example: coarse 2, fine 50 gives 10^2.5 ≈ 316 Hz, and coarse 5 acts as 1.
    const float ratio = factor * SemitonesToRatioWide(semitones);
    // The sign records the mode. Render multiplies a positive ratio by the note's frequency and
    // turns a negative one, taken as Hz, into cycles per sample.
    ratio_[i] = op.mode == 0 ? ratio : -ratio;
  }
  patch_changed_ = false;
  return true;
}

void SixOpVoice::Render(const SixOpVoiceParameters& p, float* const buses[4], size_t size) {
  if (ApplyPatch() || patch_ == nullptr || size == 0) return;
  const Dx7Patch& patch = *patch_;

  const float e = p.envelope_control;
  // Attack and decay scale is 1 at envelope control 0.5, 16 at 0 and 1/16 at 1. Release scale is 1
  // at 0.3 and falls off on both sides, to about 2^-5.6 at 1. Pow2Fast1's linear pieces round
  // these.
  const float attack_decay_scale = Pow2Fast1((0.5f - e) * 8.0f);
  const float release_scale = Pow2Fast1(-8.0f * std::fabs(e - 0.3f));
  // In drone mode envelopes are read at a position, not stepped: up to 1.5 s into their timeline
  // scaled by envelope control, with release placed at 1.5 s.
  const float drone_time = 1.5f * sample_rate_ * e;
  const float drone_release = 1.5f * sample_rate_;
  const float block = static_cast<float>(size);

  const float pitch_envelope =
      p.sustain ? pitch_envelope_.ValueAt(drone_time, drone_release)
                : pitch_envelope_.Step(p.gate, block, attack_decay_scale, release_scale);
  // The pitch envelope and pitch_mod are in octaves, hence the × 12.
  const float s = p.note - 9.0f + 12.0f * (pitch_envelope + p.pitch_mod);
  const float f0 = 0.25f * a0_ * SemitonesToRatioWide(s);

  const bool rising_gate = p.gate && !previous_gate_;
  // Outside drone mode velocity and note are latched only at a rising gate. Keyboard and rate
  // scaling therefore keep the attack's note while f0 follows p.note.
  if (rising_gate || p.sustain) {
    // Velocity 0 gives -14.688, 1 gives 1.312 and 0.8 about 0.16. Each operator's velocity
    // sensitivity scales it below.
    velocity_term_ = 16.0f * VelocityResponse(p.velocity) - 14.688f;
    latched_note_ = p.note;
  }
  previous_gate_ = p.gate;
  if (rising_gate && patch.reset_phase) {
    for (FmOperatorState& op : operators_) op.phase = 0;
  }

  // Masked so any stored value picks one of 32 algorithm entries.
  const int algorithm = patch.algorithm & 31;
  float frequencies[kDx7OperatorCount];
  float amplitudes[kDx7OperatorCount];
  for (int i = 0; i < kDx7OperatorCount; ++i) {
    const Dx7Patch::Operator& op = patch.op[i];
    frequencies[i] = ratio_[i] >= 0.0f ? ratio_[i] * f0 : -ratio_[i] * sample_period_;

    float envelope;
    if (p.sustain) {
      envelope = op_envelope_[i].ValueAt(drone_time, drone_release);
    } else {
      // Rate scaling makes stepping faster for higher latched notes. Note 21 gives a factor of 1.
      // Note 60 with rate scaling 7 gives 7 × 13 / 32 ≈ 2.84, so the block counts as about 7.4
      // blocks.
      const float rate_scale = Pow2Fast1(static_cast<float>(op.rate_scaling) *
                                         (latched_note_ * 0.33333f - 7.0f) / 32.0f);
      envelope = op_envelope_[i].Step(p.gate, block * rate_scale, attack_decay_scale,
                                      release_scale);
    }

    const float scaling = KeyboardScaling(op, latched_note_);
    // Only modulators follow brightness, ±16 around the centre 0.5, so carriers keep their
    // loudness.
    const float brightness =
        algorithms_->is_modulator(algorithm, i) ? 32.0f * p.brightness - 16.0f : 0.0f;
    // The extra terms are in eighths on the envelope's scale. They may lower the level without
    // limit but never raise it past the headroom.
    const float level =
        envelope +
        0.125f * std::min(headroom_[i],
                          brightness + scaling +
                              velocity_term_ * static_cast<float>(op.velocity_sensitivity));
    level_[i] = level;
    const float sensitivity = kAmpModSensitivity[op.amp_mod_sensitivity & 3];
    // With sensitivity × amp_mod at 0 the level is multiplied by 1 - Pow2Fast2(-6.4) ≈ 0.988. At 1
    // the multiplier is 0, and the amplitude falls to 2^-14 whatever the level.
    amplitudes[i] =
        Pow2Fast2(level * (1.0f - Pow2Fast2(6.4f * (sensitivity * p.amp_mod - 1.0f))) - 14.0f);
  }

  // Each algorithm entry renders call.n operators from i in one kernel, from its input bus to its
  // output bus. The shared feedback_state_ carries self-feedback across blocks.
  int i = 0;
  while (i < kDx7OperatorCount) {
    const FmRenderCall& call = algorithms_->call(algorithm, i);
    call.kernel(&operators_[i], &frequencies[i], &amplitudes[i], feedback_state_,
                patch.feedback, buses[call.input_bus], buses[call.output_bus], size);
    i += call.n;
  }
}

}  // namespace fent::plaits
