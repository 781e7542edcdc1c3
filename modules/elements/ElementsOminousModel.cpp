/*
 * Renders the OMINOUS voice a block at a time. Process turns the envelope-shape knob into levels
 * and times, steps the envelope once, tunes both channels' filters from a cutoff that follows
 * level, damping, brightness and note, clears the three outputs and lets RenderChannel add each
 * channel into them. RenderChannel upsamples its input, runs a feedback phase-modulation pair at
 * eight times the rate, decimates, then applies gain, filter, VCA and a panned spread. The VCA
 * ramps from the previous block's level to this one's, so previous_level_ is stored only after
 * both channels.
 */
#include "modules/elements/ElementsOminousModel.h"

#include <cmath>

#include "modules/elements/ElementsResonatorVoice.h"
#include "modules/elements/ElementsTables.h"
#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsTables.h"

namespace fent::elements {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// Phase increment (2^32 per cycle) of note n at the part's table rate.
inline uint32_t PhaseIncrement(float n) {
  float x = n * 256.0f;
  if (!(x > -12288.0f)) x = -12288.0f;
  if (x > 53247.0f) x = 53247.0f;  // 0xCFFF
  const float f = PartNoteFrequency(x / 256.0f);
  return static_cast<uint32_t>(static_cast<double>(f) * 4294967296.0);
}

}  // namespace

void ElementsOminousModel::Init() {
  previous_gate_ = false;
  envelope_.Init();
  previous_level_ = 0.0f;
  smoothed_damping_ = 0.0f;
  smoothed_bow_timbre_ = 0.0f;
  for (int c = 0; c < 2; ++c) {
    channels_[c] = Channel{};
    channels_[c].pan = c == 0 ? -0.7f : 0.7f;
  }
}

void ElementsOminousModel::Process(const ElementsPatch& patch, bool gate, const float* blow_in,
                                   const float* strike_in, float* excitation, float* center, float* side,
                                   float note, float strength, int size) {
  if (size > kBlockSize) size = kBlockSize;
  const float c = patch.exciter_envelope_shape;
  // Below 0.4 the sustain level is 0 and the times lengthen with c; from 0.4 to 0.6 the sustain
  // rises from 0 to 1 (c = 0.5 gives 0.5); above, the sustain is full and the times shorten, c = 1
  // giving 0.27.
  if (c < 0.4f) {
    const float t = 1.125f * c + 0.36f;
    envelope_.set_adsr_levels(0.0f, 1.0f, 0.0f, 0.0f);
    envelope_.set_times(0.0f, t, t);
  } else if (c < 0.6f) {
    envelope_.set_adsr_levels(0.0f, 1.0f, 5.0f * c - 2.0f, 0.0f);
    envelope_.set_times(0.0f, 0.8f, 0.8f);
  } else {
    const float t = 1.62f - 1.35f * c;
    envelope_.set_adsr_levels(0.0f, 1.0f, 1.0f, 0.0f);
    envelope_.set_times(0.0f, t, t);
  }
  envelope_.set_shapes(2, 1, 1);
  envelope_.set_segments(3, 2);
  const uint8_t flags = GateFlags(gate, previous_gate_);
  previous_gate_ = gate;
  const float env = envelope_.Process(flags);

  smoothed_damping_ += 0.1f * (patch.resonator_damping - smoothed_damping_);
  // Strength above one half adds up to 1 on top of the envelope: strength 0.75 adds 0.5.
  const float level = env + (strength >= 0.5f ? 2.0f * strength - 1.0f : 0.0f);

  const float sd = smoothed_damping_;
  // Cutoff note in semitones from level times damping (0.99 above damping 0.9), brightness and
  // half the note, then held to -12..207.99, with NaN going to -12.
  float z = 120.0f * level * (sd <= 0.9f ? 1.1f * sd : 0.99f) + 140.0f * patch.resonator_brightness +
            0.5f * note - 20.0f;
  if (!(z >= -12.0f)) z = -12.0f;
  if (z > 207.99f) z = 207.99f;
  const float cutoff = PartNoteFrequency(z);
  const float geometry_offset = patch.resonator_geometry - 0.6f;
  // q peaks at 1.72 for geometry 0.6 and falls quadratically away from it: geometry 0.1 gives
  // 1.22.
  const float q = 1.72f - 2.0f * geometry_offset * geometry_offset;
  {
    channels_[0].filter.Set(rings::TanAccurate(cutoff), 1.0f / q);
    // The second channel's cutoff is raised by the seeded modulation offset and held at most 0.49
    // before the tangent.
    float f1 = cutoff * (1.0f + patch.resonator_modulation_offset);
    if (f1 > 0.49f) f1 = 0.49f;
    channels_[1].filter.Set(rings::TanAccurate(f1), 0.8f / q);
  }
  const float sd2 = sd * sd;
  // Boost grows with the fourth power of damping: damping 1 gives 1.5, damping 0.5 about 1.03.
  const float boost = 1.0f + 0.5f * sd2 * sd2;

  // RenderChannel only adds into these, so they are cleared first.
  for (int i = 0; i < size; ++i) excitation[i] = center[i] = side[i] = 0.0f;
  smoothed_bow_timbre_ += 0.01f * (patch.exciter_bow_timbre - smoothed_bow_timbre_);

  const float detune = rings::TableRead(OminousDetuneTable(), patch.exciter_bow_level, 64);
  // The first channel takes the blow input and knobs with no detune; the second takes the strike
  // side with the detune and a slightly different LFO rate, so the two pans move apart.
  RenderChannel(channels_[0], patch, blow_in, patch.exciter_blow_level, patch.exciter_blow_meta,
                patch.exciter_blow_timbre, 0.0f, note, 1.0f, previous_level_, level, boost, excitation, center,
                side, size);
  RenderChannel(channels_[1], patch, strike_in, patch.exciter_strike_level, patch.exciter_strike_meta,
                patch.exciter_strike_timbre, detune, note, 1.123456f, previous_level_, level, boost, excitation,
                center, side, size);
  previous_level_ = level;
}

void ElementsOminousModel::RenderChannel(Channel& ch, const ElementsPatch& patch, const float* input,
                                         float level, float ratio_knob, float depth_knob, float detune,
                                         float note, float lfo_rate, float vca_start, float vca_end, float boost,
                                         float* excitation, float* center, float* side, int size) {
  const int oversampled_size = size * kOversampling;
  // Inputs up to the oversampled rate by straight lines.
  float previous = ch.previous_input;
  for (int i = 0; i < size; ++i) {
    const float next = input[i];
    for (int k = 0; k < kOversampling; ++k) {
      oversampled_[i * kOversampling + k] =
          previous + (next - previous) * static_cast<float>(k + 1) * (1.0f / kOversampling);
    }
    previous = next;
  }
  ch.previous_input = previous;

  // Oscillator pair.
  const float signature = patch.exciter_signature;
  const float n = note - 36.0f + detune;
  const float rho = rings::TableRead(rings::FmRatioTable(), ratio_knob, 128);
  const uint32_t carrier_increment = PhaseIncrement(n);
  const uint32_t modulator_increment = PhaseIncrement(n + rho);
  const float feedback = (0.25f + 0.15f * signature) * smoothed_bow_timbre_;
  const float y = 0.75f * rho + 24.0f * feedback + n - 60.0f;
  // k cuts the modulation depth for high settings: above y = 0 it is 1 - 0.0015y², reaching 0 near
  // y = 25.8.
  float k = y <= 0.0f ? 1.0f : 1.0f - 0.0015f * y * y;
  if (k < 0.0f) k = 0.0f;
  const float amount_target = (2.0f - signature * smoothed_bow_timbre_) * depth_knob;
  // The modulation amount ramps over the oversampled block from last block's target to this one's.
  const float amount_step = (amount_target - ch.previous_amount) / static_cast<float>(oversampled_size);
  float amount = ch.previous_amount;
  const float* sine = rings::SineTable();
  uint32_t cp = ch.carrier_phase, mp = ch.modulator_phase;
  float out = ch.previous_output;
  float lp = ch.aa_lp, bp = ch.aa_bp;
  constexpr float kAaF = 0.618034f;
  for (int i = 0; i < oversampled_size; ++i) {
    amount += amount_step;
    mp += modulator_increment;
    // The modulator is fed back by the previous carrier output, and the carrier is phase-modulated
    // by the modulator plus the upsampled input, both scaled by k.
    const float mod = rings::SineOfPhase(sine, mp + rings::PhaseOfCycles(feedback * out));
    cp += carrier_increment;
    out = rings::SineOfPhase(sine, cp + rings::PhaseOfCycles(k * (mod * amount + oversampled_[i]) * 0.5f));
    // A fixed-coefficient state-variable low-pass runs on the carrier before decimation; its
    // low-pass output overwrites the buffer in place.
    lp += kAaF * bp;
    const float hp = out - 2.0f * bp - lp;
    bp += kAaF * hp;
    oversampled_[i] = lp;
  }
  ch.carrier_phase = cp;
  ch.modulator_phase = mp;
  ch.previous_output = out;
  ch.previous_amount = amount_target;
  ch.aa_lp = lp;
  ch.aa_bp = bp;

  // 8:1 decimation through the symmetric low-pass.
  const float* taps = DecimationFilter();
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < kOversampling; ++j) {
      // The write index moves backwards through a 128-slot ring and each sample is stored twice,
      // 128 apart, so the taps read from the newest sample onward as one run without wrapping, as
      // long as kDecimationTaps is at most 128. One output is taken per eight inputs.
      ch.decimator_write = (ch.decimator_write + 127) & 127;
      const float v = oversampled_[i * kOversampling + j];
      ch.decimator_ring[ch.decimator_write] = v;
      ch.decimator_ring[ch.decimator_write + 128] = v;
    }
    const float* h = ch.decimator_ring + ch.decimator_write;
    float acc = 0.0f;
    for (int t = 0; t < kDecimationTaps; ++t) acc += taps[t] * h[t];
    decimated_[i] = acc;
  }

  // Level, filter, VCA and spatialiser.
  const float geometry = rings::Clamp(patch.resonator_geometry, 0.0f, 1.0f);
  const float position = rings::Clamp(patch.resonator_position, 0.0f, 1.0f);
  // spread = (2 - p)p rises from 0 to 1 as position goes from 0 to 1; position 0.5 gives 0.75.
  const float spread = (2.0f - position) * position;
  ch.lfo_phase += 0.001f * position * position * lfo_rate;
  // The LFO speeds up with position squared; the floor keeps its phase in [0, 1).
  ch.lfo_phase -= std::floor(ch.lfo_phase);
  // The angle leans from the fixed pan toward the LFO by spread. Offsets of 1/8 and 3/8 cycle make
  // the two gains a constant-power pair, each about 0.707 at angle 0.
  const float angle = 0.125f * (ch.pan + (std::sin(kTwoPi * ch.lfo_phase) - ch.pan) * spread);
  const float u0 = std::sin(kTwoPi * (angle + 0.125f));
  const float u1 = std::sin(kTwoPi * (angle + 0.375f));
  const float inv = 1.0f / static_cast<float>(size);
  // The pan gains ramp per sample from the last block's values to this block's.
  const float u0_step = (u0 - ch.pan_gain[0]) * inv;
  const float u1_step = (u1 - ch.pan_gain[1]) * inv;
  const float depth = spread * (0.5f + 0.5f * spread * std::cos(kTwoPi * ch.lfo_phase));
  const float vca_step = (vca_end - vca_start) * inv;
  float vca = vca_start;
  float g0 = ch.pan_gain[0], g1 = ch.pan_gain[1];
  for (int i = 0; i < size; ++i) {
    // One-pole smoother from the gain toward the channel's knob level.
    ch.gain += 0.01f * (level - ch.gain);
    float s = decimated_[i] * ch.gain;
    excitation[i] += s;
    float flp, fbp, hp;
    ch.filter.Step(s, flp, fbp, hp);
    // Geometry morphs the response: 0 is low-pass, 0.5 is negated high-pass from either branch, 1
    // is band-pass.
    s = geometry < 0.5f ? flp * (1.0f - 2.0f * geometry) + hp * (-2.0f * geometry)
                        : fbp * (2.0f * geometry - 1.0f) + hp * (2.0f * geometry - 2.0f);
    vca += vca_step;
    float v = vca * boost;
    // The VCA with boost is capped at 1.
    if (v > 1.0f) v = 1.0f;
    s *= v;
    // A second low-pass on the signal is mixed in by depth, which grows with spread and swings
    // with the LFO.
    ch.spread_lp += 0.31287f * ch.spread_bp;
    ch.spread_bp += 0.31287f * (s - ch.spread_bp - ch.spread_lp);
    const float w = s + depth * (ch.spread_lp - s);
    g0 += u0_step;
    g1 += u1_step;
    center[i] += (g0 + g1) * w * 0.5f;
    side[i] += (g0 - g1) * w * 0.71428573f;
  }
  ch.pan_gain[0] = u0;
  ch.pan_gain[1] = u1;
  // A non-finite filter state is cleared so the next block starts from rest.
  if (!std::isfinite(ch.filter.s1) || !std::isfinite(ch.filter.s2)) ch.filter.s1 = ch.filter.s2 = 0.0f;
}

}  // namespace fent::elements
