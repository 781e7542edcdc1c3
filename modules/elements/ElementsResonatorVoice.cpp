/*
 * Renders one block of the resonator voice. The envelope contour comes from the envelope-shape
 * knob and is stepped once; the bow, blow and strike exciters render into their own buffers; blow
 * passes through the tube and diffuser and strike through a 20 Hz high-pass; all are mixed with
 * the external inputs into excitation under a smoothed level and accent gain. That excitation
 * drives the modal resonator or one or five strings tuned to a chord, which write center and side,
 * and at high strike levels part of the strike is added to center.
 */
#include "modules/elements/ElementsResonatorVoice.h"

#include <cmath>
#include <cstring>

#include "core/dsp/SemitoneRatio.h"
#include "modules/elements/ElementsTables.h"
#include "modules/rings/RingsDsp.h"

namespace fent::elements {
namespace {

constexpr int kModalModes = 52;
constexpr float kDcCoefficient = 1.0f - 10.0f / 32000.0f;
// Butterworth high-pass on the strike at 20 Hz: the lowest string of a chord
// on note 36 (33 Hz) loses half a decibel.
constexpr float kStrikeHighPassG = 0.0019634979f;  // tan(pi * 20 / 32000)
constexpr float kStrikeHighPassR = 1.4142135f;
constexpr float kStringHighPassRatio = 0.25f;

constexpr float kChords[11][kNumStrings] = {
    {0.0f, -12.0f, 0.0f, 0.01f, 12.0f}, {0.0f, -12.0f, 3.0f, 7.0f, 10.0f},
    {0.0f, -12.0f, 3.0f, 7.0f, 12.0f},  {0.0f, -12.0f, 3.0f, 7.0f, 14.0f},
    {0.0f, -12.0f, 3.0f, 7.0f, 17.0f},  {0.0f, -12.0f, 7.0f, 12.0f, 19.0f},
    {0.0f, -12.0f, 4.0f, 7.0f, 17.0f},  {0.0f, -12.0f, 4.0f, 7.0f, 14.0f},
    {0.0f, -12.0f, 4.0f, 7.0f, 12.0f},  {0.0f, -12.0f, 4.0f, 7.0f, 11.0f},
    {0.0f, -12.0f, 5.0f, 7.0f, 12.0f},
};

// Piecewise line with a flat zero band from 0.24 to 0.26: y = 0 gives about -1, y = 1 gives 1.
inline float Dispersion(float y) {
  if (y < 0.24f) return 4.166f * y - 0.99984f;
  if (y <= 0.26f) return 0.0f;
  return 1.35135f * y - 0.35135096f;
}

}  // namespace

float ElementsChordInterval(int chord, int string) {
  // Out-of-range chord or string indexes are clamped, so any input reads a table entry.
  chord = chord < 0 ? 0 : (chord > 10 ? 10 : chord);
  string = string < 0 ? 0 : (string >= kNumStrings ? kNumStrings - 1 : string);
  return kChords[chord][string];
}

// Rising only on the first high call, falling only on the first low one, high on every call with
// the gate on.
uint8_t GateFlags(bool gate, bool previous_gate) {
  if (gate) return previous_gate ? kGateHigh : (kGateHigh | kGateRising);
  return previous_gate ? kGateFalling : 0;
}

ContourShape ResonatorContour(float c) {
  ContourShape s;
  // Below 0.4 the sustain is 0, the times grow with c and the boost is 5 - 10c (5 at c = 0, 1 at
  // 0.4); from 0.4 to 0.6 the sustain is 5c - 2 with fixed times; above, the sustain is full and
  // the times shrink to 0.15 at c = 1. The later times are always 1.8 times the first.
  if (c < 0.4f) {
    const float t0 = 0.75f * c + 0.15f;
    s = ContourShape{{0.0f, 1.0f, 0.0f, 0.0f}, {t0, 1.8f * t0, 1.8f * t0}, 5.0f - 10.0f * c};
  } else if (c < 0.6f) {
    s = ContourShape{{0.0f, 1.0f, 5.0f * c - 2.0f, 0.0f}, {0.45f, 0.81f, 0.81f}, 1.0f};
  } else {
    const float t0 = 0.9f - 0.75f * c;
    s = ContourShape{{0.0f, 1.0f, 1.0f, 0.0f}, {t0, 1.8f * t0, 1.8f * t0}, 1.0f};
  }
  return s;
}

void ElementsResonatorVoice::Init() {
  envelope_.Init();
  envelope_.set_adsr_levels(0.0f, 1.0f, 0.5f, 0.0f);
  envelope_.set_times(0.5f, 0.5f, 0.5f);
  bow_.Init();
  bow_.set_model(kExciterFlow);
  bow_.parameter = 0.7f;
  bow_.timbre = 0.5f;
  blow_.Init();
  blow_.set_model(kExciterGranularSample);
  strike_.Init();
  tube_.Init();
  diffuser_.Init(diffuser_ring_);
  modal_.Init();
  modal_.set_mode_count(kModalModes);
  for (rings::RingsString& s : strings_) s.Init(true, rings::kStringRate32k);
  dc_x_ = dc_y_ = 0.0f;
  damping_scale_ = 1.0f;
  strike_highpass_ = rings::RingsSvf{};
  strike_highpass_.Set(kStrikeHighPassG, kStrikeHighPassR);
  string_highpass_ = rings::RingsSvf{};
  accent_index_ = 0.0f;
  envelope_level_ = 0.0f;
  excitation_energy_ = 0.0f;
  previous_gate_ = false;
  model_ = kResonatorModal;
  chord_ = 0;
}

// Clears the modal and string states, dc_y_ and the string high-pass; the exciters, envelope and
// strike high-pass keep theirs.
void ElementsResonatorVoice::Panic() {
  modal_.Init();
  modal_.set_mode_count(kModalModes);
  for (rings::RingsString& s : strings_) s.Init(true, rings::kStringRate32k);
  dc_y_ = 0.0f;
  string_highpass_ = rings::RingsSvf{};
}

void ElementsResonatorVoice::Process(const ElementsPatch& patch, bool gate, const float* blow_in,
                                     const float* strike_in, float* excitation, float* center, float* side,
                                     float f, float strength, int size) {
  if (size > kBlockSize) size = kBlockSize;
  const ContourShape contour = ResonatorContour(patch.exciter_envelope_shape);
  envelope_.set_adsr_levels(contour.levels[0], contour.levels[1], contour.levels[2], contour.levels[3]);
  envelope_.set_times(contour.times[0], contour.times[1], contour.times[2]);
  envelope_.set_shapes(2, 1, 1);
  envelope_.set_segments(3, 2);

  const uint8_t flags = GateFlags(gate, previous_gate_);
  previous_gate_ = gate;
  const float env = envelope_.Process(flags);

  bow_.timbre = (0.6f * patch.resonator_brightness + 0.4f) * patch.exciter_bow_timbre;
  blow_.parameter = patch.exciter_blow_meta;
  blow_.timbre = patch.exciter_blow_timbre;
  blow_.signature = patch.exciter_signature;
  const float mallet = rings::Clamp(patch.exciter_strike_meta, 0.0f, 1.0f);
  // The mallet knob is bent so m reaches 0.25 at 0.4 and 1 at 1; 4m splits into a strike model
  // (1..5) and a fractional parameter. Mallet 0.6 gives m 0.5, model 3, parameter 0.
  const float m = mallet <= 0.4f ? mallet * 0.625f : 1.25f * mallet - 0.25f;
  const int strike_model = static_cast<int>(4.0f * m);
  strike_.set_model(strike_model + 1);
  strike_.parameter = 4.0f * m - static_cast<float>(strike_model);
  strike_.timbre = patch.exciter_strike_timbre;
  strike_.signature = patch.exciter_signature;

  bow_.Process(flags, bow_buffer_, size);
  blow_.Process(flags, blow_buffer_, size);

  const float blow_level = patch.exciter_blow_level;
  // The tube sounds only above blow level 2/3, its timbre rising from 0 there to 1 at full level;
  // the blow gain is 0.6 times the level below 2/3 and 0.4 above, meeting at 2/3.
  const float tube_timbre = 1.5f * blow_level > 1.0f ? 3.0f * blow_level - 2.0f : 0.0f;
  tube_.Process(f, env * contour.boost, patch.resonator_damping, tube_timbre, 0.5f * tube_timbre, blow_buffer_, size);
  const float blow_gain = 1.5f * blow_level < 1.0f ? 0.6f * blow_level : 0.4f;
  for (int i = 0; i < size; ++i) blow_buffer_[i] = blow_in[i] + blow_gain * blow_buffer_[i];
  diffuser_.Process(blow_buffer_, size);

  strike_.Process(flags, strike_buffer_, size);
  {
    // Filtered through a local copy written back after the loop, so the state carries across
    // blocks.
    rings::RingsSvf hp = strike_highpass_;
    for (int i = 0; i < size; ++i) {
      float lp, bp, high;
      hp.Step(strike_buffer_[i], lp, bp, high);
      strike_buffer_[i] = high;
    }
    strike_highpass_ = hp;
  }

  const float strike_level = patch.exciter_strike_level;
  // The strike gain reaches 1 at strike level 0.8.
  const float s_gain = 1.25f * strike_level < 1.0f ? 1.25f * strike_level : 1.0f;
  const float level_target = env * contour.boost;
  const float accent_target = 256.0f * strength;
  const float inv = 1.0f / static_cast<float>(size);
  // Level and accent ramp over the block from their last targets to the new ones.
  const float level_step = (level_target - envelope_level_) * inv;
  const float accent_step = (accent_target - accent_index_) * inv;
  float level = envelope_level_;
  float accent = accent_index_;
  float energy = excitation_energy_;
  // The accent mostly holds from one sample to the next: its gain is looked
  // up again only when it moves.
  float gain_accent = accent + accent_step;
  float g = AccentGain(gain_accent);
  for (int i = 0; i < size; ++i) {
    level += level_step;
    accent += accent_step;
    // Bit patterns are compared, so only a real change in the float triggers a lookup; with the
    // ramp at rest (step 0) the first lookup serves the whole block.
    if (std::memcmp(&accent, &gain_accent, sizeof(float)) != 0) {
      gain_accent = accent;
      g = AccentGain(accent);
    }
    bow_strength_[i] = patch.exciter_bow_level * level;
    strike_buffer_[i] *= g;
    const float x = 0.5f * (strike_in[i] + 1.5f * s_gain * strike_buffer_[i] +
                            g * (blow_buffer_[i] * level + bow_buffer_[i] * bow_strength_[i] * 0.125f));
    excitation[i] = x;
    const float x2 = x * x;
    // The energy follower rises fast and falls slowly; a non-finite result is reset to 0 after the
    // loop.
    energy += (x2 - energy) * (x2 > energy ? 0.5f : 0.001f);
  }
  // The ramps end on their targets, which seed the next block.
  envelope_level_ = level_target;
  accent_index_ = accent_target;
  excitation_energy_ = std::isfinite(energy) ? energy : 0.0f;

  // Damping drops with the strike's own damping and with the bow level, is scaled by the part's
  // easing factor, and is held at 0 or above, NaN included.
  float damping = patch.resonator_damping - 0.1875f * s_gain * strike_.damping() -
                  0.0625f * patch.exciter_bow_level * (1.0f - bow_strength_[0]);
  damping *= damping_scale_;
  if (!(damping > 0.0f)) damping = 0.0f;

  if (model_ == kResonatorModal) {
    modal_.frequency = f;
    modal_.geometry = patch.resonator_geometry;
    modal_.brightness = patch.resonator_brightness;
    modal_.damping = damping;
    modal_.position = patch.resonator_position;
    modal_.modulation_frequency = patch.resonator_modulation_frequency;
    modal_.modulation_offset = patch.resonator_modulation_offset;
    modal_.Process(bow_strength_, excitation, center, side, size);
  } else {
    // The string model uses one string; any other non-modal model uses all kNumStrings, each fed
    // 1/count of the excitation.
    const int count = model_ == kResonatorString ? 1 : kNumStrings;
    const float scale = 1.0f / static_cast<float>(count);
    // Two octaves under the lowest string (the chords reach an octave down).
    const float lowest = count > 1 ? 0.5f * f : f;
    rings::RingsSvf hp = string_highpass_;
    // The high-pass sits at a quarter of the lowest string frequency, held to 1e-5..0.1 before the
    // tangent.
    hp.Set(rings::TanCheap(rings::Clamp(kStringHighPassRatio * lowest, 1.0e-5f, 0.1f)), kStrikeHighPassR);
    for (int i = 0; i < size; ++i) {
      const float x = excitation[i];
      // A one-pole DC blocker with its pole at 1 - 10/32000 runs ahead of the high-pass.
      dc_y_ = x - dc_x_ + kDcCoefficient * dc_y_;
      dc_x_ = x;
      float lp, bp, high;
      hp.Step(dc_y_, lp, bp, high);
      excitation[i] = high * scale;
    }
    string_highpass_ = hp;
    const float x = 10.0f * patch.resonator_geometry;
    // Chord index from geometry in tenths with hysteresis: moving up from chord 3 needs x of at
    // least 3.6, moving down from 4 needs x below 3.4.
    int k = static_cast<int>(x > static_cast<float>(chord_) ? x + 0.5f - 0.1f : x + 0.5f + 0.1f);
    k = k < 0 ? 0 : (k > 10 ? 10 : k);
    chord_ = k;
    for (int i = 0; i < size; ++i) center[i] = side[i] = 0.0f;
    const float br = patch.resonator_brightness;
    float y = patch.resonator_geometry;
    // For chords the stretch follows brightness instead: y is 0 below brightness 0.5 and then
    // falls to -0.2, so dispersion runs from about -1 to about -1.83.
    if (count > 1) y = br >= 0.5f ? 0.2f - 0.4f * br : 0.0f;
    const float dispersion = Dispersion(y);
    for (int j = 0; j < count; ++j) {
      rings::RingsString& s = strings_[j];
      // Each string is tuned by its chord interval in semitones above or below f.
      s.frequency = f * SemitonesToRatio(kChords[k][j]);
      s.brightness = br;
      s.damping = damping;
      s.position = patch.resonator_position;
      s.dispersion = dispersion;
      s.Process(excitation, center, side, size);
    }
    // Center becomes c - side and side becomes side + c.
    for (int i = 0; i < size; ++i) {
      const float c = center[i];
      const float sd = side[i];
      center[i] = c - sd;
      side[i] = sd + c;
    }
  }

  // Above strike level 0.8 the strike is added straight to center, up to 0.5 of it at full level.
  const float sigma = 1.25f * strike_level > 1.0f ? 2.5f * strike_level - 2.0f : 0.0f;
  for (int i = 0; i < size; ++i) center[i] += strike_buffer_[i] * sigma;
}

}  // namespace fent::elements
