/*
 * Makes the two random gate streams and their ramps from a master clock. Process advances the
 * master phase each sample, either at a rate set by `rate` and `range` or by following the
 * external ramp that the RampExtractor locks to the clock at a reduced p/q ratio. On each master
 * wrap it draws one RandomVector, recomputes the jitter multiplier and passes the draw to
 * ChooseGates. ChooseGates either sets the fire decisions of the two free-running slave ramps or
 * loads a ratio-locked pattern into them. MarblesSlaveRamp::Advance then turns each slave's phase
 * into a ramp value and a gate. Init must run first, because Process does nothing until the tables
 * are set.
 */
#include "core/modulation/marbles/MarblesTGenerator.h"

#include <cmath>

#include "core/dsp/SemitoneRatio.h"

namespace fent {
namespace {

struct Ratio {
  int p;
  int q;
};

// The ramp runs at p/q of an external clock.
constexpr Ratio kExternalRatios[9] = {{1, 4}, {1, 3}, {1, 2}, {2, 3}, {1, 1},
                                      {3, 2}, {2, 1}, {3, 1}, {4, 1}};

// A pattern's row length is both the countdown in master ticks before the next pattern and the
// span over which its locked ramps run.
struct PatternRow {
  Ratio first;
  Ratio second;
  int length;  // in master ticks
};

// Selected from bias by divider_selector_: bias 0 gives row 0 (8/1 against 1/8), 0.5 gives row 8
// (1/1), and 1 gives row 16, the mirror of row 0.
constexpr PatternRow kDividerPatterns[17] = {
    {{8, 1}, {1, 8}, 8},   {{6, 1}, {1, 6}, 6},  {{4, 1}, {1, 4}, 4},   {{3, 1}, {1, 3}, 3},
    {{2, 1}, {1, 2}, 2},   {{3, 2}, {2, 3}, 6},  {{4, 3}, {3, 4}, 12},  {{5, 4}, {4, 5}, 20},
    {{1, 1}, {1, 1}, 1},   {{4, 5}, {5, 4}, 20}, {{3, 4}, {4, 3}, 12},  {{2, 2}, {3, 2}, 6},
    {{1, 2}, {2, 1}, 2},   {{1, 3}, {3, 1}, 3},  {{1, 4}, {4, 1}, 4},   {{1, 6}, {6, 1}, 6},
    {{1, 8}, {8, 1}, 8},
};

// Indexed by a draw that is scaled by how far bias lies from 0.5, so a bias near 0.5 keeps to the
// first rows.
constexpr PatternRow kClusterPatterns[17] = {
    {{1, 1}, {1, 1}, 1}, {{1, 1}, {2, 1}, 1}, {{1, 2}, {1, 1}, 2}, {{1, 1}, {4, 1}, 1},
    {{1, 2}, {2, 1}, 2}, {{1, 1}, {3, 2}, 2}, {{1, 4}, {4, 1}, 4}, {{1, 4}, {2, 1}, 4},
    {{1, 2}, {3, 2}, 2}, {{1, 1}, {8, 1}, 1}, {{1, 1}, {3, 1}, 1}, {{1, 3}, {1, 1}, 3},
    {{1, 1}, {5, 4}, 4}, {{1, 2}, {5, 4}, 4}, {{1, 1}, {6, 1}, 1}, {{1, 3}, {2, 1}, 3},
    {{1, 1}, {16, 1}, 1},
};

// Bit 0: gate 1 fires on the step, bit 1: gate 2.
constexpr uint8_t kDrumPatterns[18][8] = {
    {1, 0, 0, 0, 2, 0, 0, 0}, {0, 0, 1, 0, 2, 0, 0, 0}, {1, 0, 1, 0, 2, 0, 0, 0},
    {0, 0, 1, 0, 2, 0, 0, 2}, {1, 0, 1, 0, 2, 0, 1, 0}, {0, 2, 1, 0, 2, 0, 0, 2},
    {1, 0, 0, 0, 2, 0, 1, 0}, {0, 2, 1, 0, 2, 0, 1, 2}, {1, 0, 0, 1, 2, 0, 0, 0},
    {0, 2, 1, 1, 2, 0, 1, 2}, {1, 0, 0, 1, 2, 0, 1, 0}, {0, 2, 1, 1, 2, 2, 1, 2},
    {1, 0, 0, 1, 2, 0, 1, 2}, {0, 2, 0, 1, 2, 0, 1, 2}, {1, 0, 1, 1, 2, 0, 1, 2},
    {2, 0, 1, 2, 0, 1, 2, 0}, {1, 2, 1, 1, 2, 0, 1, 2}, {2, 0, 1, 2, 0, 1, 2, 2},
};

constexpr float kTwoToMinus32 = 1.0f / 4294967296.0f;

// For negative input the result still lies in 0..1, for example -0.25 gives 0.75.
float Frac(float x) { return x - std::floor(x); }

// Reads table[i + 1], so the index must stay below the table's last point.
float Interpolate(const float* table, float index) {
  const int i = static_cast<int>(index);
  return table[i] + (table[i + 1] - table[i]) * (index - static_cast<float>(i));
}

float RatioOf(Ratio r) { return static_cast<float>(r.p) / static_cast<float>(r.q); }

}  // namespace

// Rounds to the nearest choice and makes a move need `hysteresis` past the half-way mark. For the
// ratio selector (hysteresis 0.05) at value 4, y = 4.52 gives 4.97 and stays 4, while 4.56 gives
// 5.01 and moves to 5.
int MarblesHysteresisQuantizer::Process(float x) {
  if (!std::isfinite(x)) x = 0.0f;
  const float y = scale * x + offset;
  const float shifted = y + 0.5f + (y > static_cast<float>(value) ? -hysteresis : hysteresis);
  // Clamping before the cast matters because the cast truncates toward zero, which would turn -1.5
  // into -1.
  int index = shifted < 0.0f ? 0 : static_cast<int>(shifted);
  if (index > count - 1) index = count - 1;
  value = index;
  return index;
}

// In free mode the phase climbs by ratio * j and the output holds at 1 until ChooseGates restarts
// it. In locked mode the phase sums master increments and is capped just under the pattern length.
// Each time ratio * phase passes the next whole number a cycle starts and count resets.
float MarblesSlaveRamp::Advance(float j, bool* gate) {
  float out;
  if (free_mode) {
    phase += ratio * j;
    out = phase >= 1.0f ? 1.0f : phase;
  } else {
    phase += j;
    if (phase > max_phase) phase = max_phase;
    const float x = ratio * phase;
    if (x > next_target) {
      next_target += 1.0f;
      count = 0;
    }
    out = Frac(x);
  }
  *gate = pulse_width != 0.0f ? out < pulse_width : (out <= 0.5f && count < 32);
  // Saturates so that a long stay in one cycle cannot overflow the counter.
  if (count < 0x7FFFFFFF) ++count;
  return out;
}

void MarblesTGenerator::Init(MarblesRandomStream* stream, float rate_hz) {
  tables_ = &GetMarblesTables();
  for (uint32_t& h : markov_history_) h = 0;
  markov_history_head_ = 0;
  markov_silence_[0] = markov_silence_[1] = 0;
  pattern_countdown_ = 0;
  model = kTModelCoinToss;
  range = 1;
  rate = 0.0f;
  bias = 0.5f;
  jitter = 0.0f;
  pulse_width_mean = 0.0f;
  pulse_width_randomness = 0.0f;
  master_phase_ = 0.0f;
  jitter_multiplier_ = 1.0f;
  phase_lag_ = 0.0f;
  previous_external_ = 0.0f;
  sample_period = 1.0f / rate_hz;
  sequence_.Init(stream);
  ramp_extractor_.Init(1000.0f / rate_hz);
  // Slaves start at phase 0 in locked mode with no pulse width until the first decision or pattern
  // loads them.
  for (MarblesSlaveRamp& s : slave_) s = MarblesSlaveRamp{0.0f, 0.9999f, 1.0f, 0.0f, 1.0f, 0, 0, 0};
  drum_step_ = 0;
  drum_pattern_ = 0;
  divider_selector_ = {17, 0.1f, 17.0f, -0.5f, 0};
  ratio_selector_ = {9, 0.05f, 9.0f, -0.5f, 0};
  external_used_ = 0;
  internal_frequency_ = 0.0f;
}

float MarblesTGenerator::RandomPulseWidth(int gate, float value) const {
  (void)gate;
  (void)value;
  return 0.05f + 0.9f * pulse_width_mean;
}

// One value from the sequence is spread into six words by a linear congruential step. A deja-vu
// replay of that value therefore repeats the pulse widths, both gate draws, the replay test value
// and the jitter together.
MarblesTGenerator::RandomVector MarblesTGenerator::DrawVector() {
  const float u0 = sequence_.NextValue();
  uint32_t w[6];
  w[0] = static_cast<uint32_t>(static_cast<double>(u0) * 4294967296.0);
  for (int i = 1; i < 6; ++i) w[i] = w[i - 1] * 1664525u + 1013904223u;
  RandomVector r;
  r.pulse_width[0] = MarblesRandomStream::WordToUnit(w[0]);
  r.pulse_width[1] = MarblesRandomStream::WordToUnit(w[1]);
  r.u = MarblesRandomStream::WordToUnit(w[2]);
  r.v = MarblesRandomStream::WordToUnit(w[3]);
  r.p = MarblesRandomStream::WordToUnit(w[4]);
  r.jitter = MarblesRandomStream::WordToUnit(w[5]);
  return r;
}

// b and c move opposite ways with bias: bias 0.5 gives b = 0.25 and c = -0.25, while bias 1 gives
// b = 1 and c = -1. The history head moves backward after each write, so head + k is the decision
// made k ticks ago.
void MarblesTGenerator::GateMarkov(const RandomVector& r, bool* fire) {
  const float b = 1.5f * bias - 0.5f;
  const float c = 0.5f - 1.5f * bias;
  const uint32_t h = markov_history_[(markov_history_head_ + 8) % 16];
  const uint32_t p = markov_history_[(markov_history_head_ + 1) % 16];
  const uint32_t f = markov_history_[(markov_history_head_ + 4) % 16];
  // Clears the current slot, which still holds an old decision, before this tick's bits are ORed
  // in.
  markov_history_[markov_history_head_] = 0;
  const uint32_t replayed = markov_history_[(markov_history_head_ + sequence_.length()) % 16];
  const bool replay = sequence_.deja_vu() >= r.p;
  const float abs_b = std::fabs(b);
  const float draw[2] = {r.u, r.v};

  for (int g = 0; g < 2; ++g) {
    const uint32_t own = 1u << g;
    const uint32_t other = 1u << (1 - g);
    // The score favours repeating the gate's own fire from eight ticks ago and avoiding its fire
    // of the last tick. It weighs the other gate's history and pushes hard after 24 silent ticks.
    float score = 8.0f * abs_b * ((h & own) ? b : c) - ((p & own) ? b : 0.0f) -
                  2.0f * ((h & other) ? b : c) + ((f & other) ? b : 0.0f) +
                  (markov_silence_[g] > 24 ? 8.5f : -1.5f);
    score = score < -10.0f ? -10.0f : (score > 10.0f ? 10.0f : score);
    if (replay) {
      fire[g] = (replayed & own) != 0;
    } else {
      // Maps the clamped score -10..10 onto table points 0..256: a score of 0 reads point 128
      // (probability 0.5), and a score of 10 reads 1/(1 + 2^-10).
      const int index = static_cast<int>(12.8f * score + 128.0f);
      fire[g] = draw[g] < tables_->markov_firing[index < 0 ? 0 : (index > 256 ? 256 : index)];
    }
    markov_silence_[g] = fire[g] ? 0 : markov_silence_[g] + 1;
  }
  markov_history_[markov_history_head_] |= (fire[0] ? 1u : 0u) | (fire[1] ? 2u : 0u);
  markov_history_head_ = (markov_history_head_ + 15) % 16;
}

void MarblesTGenerator::ChooseGates(const RandomVector& r) {
  bool fire[2] = {false, false};
  switch (model) {
    case kTModelCoinToss:
      // Gate 1 fires with probability 1 - bias, so bias 0.2 fires it on about 80% of ticks and
      // gate 2 on the rest.
      fire[0] = r.u > bias;
      fire[1] = !fire[0];
      break;
    case kTModelClusters:
    case kTModelDivider: {
      // A new pattern is loaded only when the previous one has run its full length in ticks; the
      // return keeps the locked ramps running.
      if (--pattern_countdown_ > 0) return;
      PatternRow row;
      if (model == kTModelDivider) {
        row = kDividerPatterns[divider_selector_.Process(bias)];
      } else {
        const float m = 2.0f * std::fabs(bias - 0.5f);
        // With m = 0 (bias 0.5) the index is 0; with m = 1 it reduces to 17u, uniform over all
        // rows.
        int index = static_cast<int>(r.u * 17.0f * m * (m * m * (1.0f - r.u) + r.u));
        index = index < 0 ? 0 : (index > 16 ? 16 : index);
        row = kClusterPatterns[index];
        if (bias < 0.5f) {
          const Ratio swap = row.first;
          row.first = row.second;
          row.second = swap;
        }
      }
      const Ratio ratios[2] = {row.first, row.second};
      for (int g = 0; g < 2; ++g) {
        MarblesSlaveRamp& s = slave_[g];
        s.free_mode = 0;
        s.phase = 0.0f;
        s.max_phase = static_cast<float>(row.length) * 0.9999f;
        s.ratio = RatioOf(ratios[g]);
        s.next_target = 1.0f;
        s.count = 0;
        s.pulse_width = RandomPulseWidth(g, r.pulse_width[g]);
      }
      // Returning here skips the free-mode setup below, which would unlock the ramps just loaded.
      pattern_countdown_ = row.length;
      return;
    }
    case kTModelDrums: {
      // A new pattern is chosen every eight ticks. Reset sets the step to 8 so the next call
      // chooses at once and starts from step 0.
      if (++drum_step_ > 7) {
        drum_step_ = 0;
        int pattern = static_cast<int>(r.u * 36.0f * std::fabs(bias - 0.5f));
        pattern = pattern < 0 ? 0 : (pattern > 17 ? 17 : pattern);
        // Bias at or below 0.5 keeps to even rows; bias 0.5 always gives row 0.
        if (bias <= 0.5f) pattern &= ~1;
        drum_pattern_ = static_cast<uint64_t>(pattern);
      }
      const uint8_t step = kDrumPatterns[drum_pattern_ % 18][drum_step_ % 8];
      fire[0] = (step & 1) != 0;
      fire[1] = (step & 2) != 0;
      break;
    }
    case kTModelIndependent:
      fire[0] = r.u > bias;
      fire[1] = r.v <= bias;
      break;
    case kTModelThreeStates: {
      const float a = std::fabs(bias - 0.5f);
      const float low = 0.75f - a;
      // For bias 0.8: a = 0.3, low = 0.45 and high = 0.8075. Gate 1 fires on about 19% of ticks,
      // gate 2 on about 36%, and neither on the rest.
      const float high = (a + 0.25f) * (0.5f * bias + 0.25f) + low;
      fire[0] = r.u > high;
      fire[1] = r.u > low && r.u <= high;
      break;
    }
    case kTModelMarkov:
    default:
      GateMarkov(r, fire);
      break;
  }

  for (int g = 0; g < 2; ++g) {
    MarblesSlaveRamp& s = slave_[g];
    const float w = RandomPulseWidth(g, r.pulse_width[g]);
    s.free_mode = 1;
    // The decision stored on the previous tick is carried out now: a firing ramp restarts at 0 and
    // its gate goes high for its pulse width.
    if (s.fires) {
      s.phase = 0.0f;
      s.pulse_width = w;
      s.count = 0;
    }
    s.fires = fire[g] ? 1 : 0;
    // Scales the remaining distance so the ramp reaches 1 exactly over one period when it fires.
    // From phase 0.5, a fire gives ratio 0.5 (ends at 1.0), and no fire gives 0.25 (ends at 0.75).
    s.ratio = (1.0f - s.phase) * (fire[g] ? 1.0f : 0.5f);
  }
}

void MarblesTGenerator::Process(bool external_clock, bool& reset, const uint8_t* gate_flags,
                                const MarblesRamps& ramps, uint8_t* gates, int n) {
  if (tables_ == nullptr || n < 1) return;

  if (external_clock) {
    if (!external_used_) ramp_extractor_.Reset();
    Ratio ratio = kExternalRatios[ratio_selector_.Process(rate * 0.0109375f + 0.5f)];
    if (range == 0) ratio.q *= 4;
    if (range == 2) ratio.p *= 4;
    // Removes common factors of two, so 4X with 1/2 becomes 2/1.
    while (ratio.p % 2 == 0 && ratio.q % 2 == 0) {
      ratio.p /= 2;
      ratio.q /= 2;
    }
    ramp_extractor_.Process(ratio.p, ratio.q, true, reset, gate_flags, ramps.external, n);
    internal_frequency_ = 0.0f;
  } else {
    const float k = range == 0 ? 0.5f : (range == 2 ? 8.0f : 2.0f);
    // Phase increment per sample: range 1, rate 0 at 2000 Hz gives 2 / 2000 = 0.001, a tick every
    // 1000 samples.
    internal_frequency_ = k * sample_period * SemitonesToRatio(rate);
  }
  external_used_ = external_clock ? 1 : 0;

  if (reset) {
    for (MarblesSlaveRamp& s : slave_) s.Restart();
    pattern_countdown_ = 0;
    sequence_.Restart();
    drum_step_ = 8;
    if (model != kTModelDivider) ChooseGates(DrawVector());
  }

  const float* jitter_curve = tables_->Jitter();
  for (int i = 0; i < n; ++i) {
    float d;
    if (external_clock) {
      // The external ramp's rise since the last sample, with its wrap from 1 back to 0 added back
      // in.
      d = ramps.external[i] - previous_external_;
      if (d < 0.0f) d += 1.0f;
    } else {
      d = internal_frequency_;
    }
    const float j = d * jitter_multiplier_;
    master_phase_ += j;
    // Collects how far the jittered master has fallen behind or run ahead of the clock.
    phase_lag_ += d - j;

    if (master_phase_ > 1.0f) {
      master_phase_ -= 1.0f;
      const RandomVector r = DrawVector();
      // Jitter 1 gives up to 36 semitones either way; jitter 0 leaves the multiplier at exactly
      // the lag term.
      const float jitter_amount = jitter * jitter * jitter * jitter * 36.0f;
      const float spread = Interpolate(jitter_curve, r.jitter * 128.0f) * 2.0f - 1.0f;
      // Pulls the master back on the next period: a lag of 0.2 speeds it by 1.2, and a lag of -0.2
      // slows it to 1/1.2.
      const float lag = phase_lag_ > 0.0f ? 1.0f + phase_lag_ : 1.0f / (1.0f - phase_lag_);
      jitter_multiplier_ = lag * SemitonesToRatio(jitter_amount * spread);
      ChooseGates(r);
    }

    // On the internal clock the master phase fills the external buffer so that previous_external_
    // tracks it.
    if (!external_clock) ramps.external[i] = master_phase_;
    previous_external_ = ramps.external[i];
    ramps.master[i] = master_phase_;

    for (int g = 0; g < 2; ++g) {
      bool gate;
      // Slaves advance by the jittered increment, so they stay aligned with the master rather than
      // the raw clock.
      ramps.slave[g][i] = slave_[g].Advance(j, &gate);
      gates[2 * i + g] = gate ? 1 : 0;
    }
  }
}

}  // namespace fent
