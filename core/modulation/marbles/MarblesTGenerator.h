// The rhythmic half of the random modulation page: from a master clock (its
// own rate, or the sequencer's gate through a RampExtractor) it makes two
// random gate streams with one of seven decision models, a deja-vu loop over
// its decisions, clock jitter, and ratio-locked multiplication and division
// of the clock. Runs at the page's control rate (one sample per 24-frame
// control step) and allocates nothing.
//
// Threads: the audio thread only (inside the page's Process); the settings are
// written by the page just before each Process.
#pragma once

#include <cstdint>

#include "core/modulation/marbles/MarblesRamps.h"
#include "core/modulation/marbles/MarblesRandomSequence.h"
#include "core/modulation/marbles/MarblesRandomStream.h"
#include "core/modulation/marbles/MarblesTables.h"
#include "core/modulation/marbles/RampExtractor.h"

namespace fent {

enum MarblesTModel : int32_t {
  kTModelCoinToss = 0,
  kTModelClusters = 1,
  kTModelDrums = 2,
  kTModelIndependent = 3,
  kTModelDivider = 4,
  kTModelThreeStates = 5,
  kTModelMarkov = 6,
};

// Picks one of `count` choices from a 0..1 value, holding the choice until the
// value moves clearly past the boundary.
struct MarblesHysteresisQuantizer {
  int32_t count;
  float hysteresis;
  float scale;
  float offset;
  int32_t value;

  int Process(float x);
};

// A ramp slaved to the master clock; its gate is one of the page's T outputs.
struct MarblesSlaveRamp {
  float phase;
  float max_phase;
  float ratio;
  float pulse_width;  // 0: a fixed 32-sample gate at each cycle start
  float next_target;
  int32_t count;      // samples since the last cycle start
  uint8_t free_mode;  // 1: one rise per master period, fired or not by a decision
  uint8_t fires;

  void Restart() { *this = MarblesSlaveRamp{1.0f, 0.9999f, 1.0f, 0.0f, 1.0f, 0, 0, 0}; }
  // One sample with master increment j: the ramp value and the gate.
  float Advance(float j, bool* gate);
};

class MarblesTGenerator {
 public:
  // Settings, written before each Process.
  float sample_period = 0.0f;  // 1 / control rate
  int32_t model = 0;           // MarblesTModel
  int32_t range = 1;           // 0 1/4X, 1 1X, 2 4X
  float rate = 0.0f;           // semitones, -60..+60
  float bias = 0.5f;
  float jitter = 0.0f;
  float pulse_width_mean = 0.0f;
  // The page holds this at 0 (every gate 0.05 of its ramp's cycle); only the
  // mean reaches the gate length.
  float pulse_width_randomness = 0.0f;

  void Init(MarblesRandomStream* stream, float rate_hz);

  // One block of n samples. gates[2i] is gate 1, gates[2i + 1] gate 2. `reset`
  // restarts the ramps, the patterns and the deja-vu loop; it is also set when
  // an external clock had stopped.
  void Process(bool external_clock, bool& reset, const uint8_t* gate_flags,
               const MarblesRamps& ramps, uint8_t* gates, int n);

  MarblesRandomSequence& sequence() { return sequence_; }
  float master_phase() const { return master_phase_; }
  float jitter_multiplier() const { return jitter_multiplier_; }

 private:
  struct RandomVector {
    float pulse_width[2];
    float u;
    float v;
    float p;
    float jitter;
  };

  RandomVector DrawVector();
  void ChooseGates(const RandomVector& r);
  void GateMarkov(const RandomVector& r, bool* fire);
  float RandomPulseWidth(int gate, float value) const;

  const MarblesTables* tables_ = nullptr;
  float master_phase_ = 0.0f;
  float jitter_multiplier_ = 1.0f;
  float phase_lag_ = 0.0f;
  float previous_external_ = 0.0f;
  uint8_t external_used_ = 0;
  int32_t pattern_countdown_ = 0;
  int32_t markov_silence_[2] = {0, 0};
  uint32_t markov_history_[16] = {};
  int32_t markov_history_head_ = 0;
  uint64_t drum_step_ = 0;
  uint64_t drum_pattern_ = 0;
  MarblesRandomSequence sequence_;
  RampExtractor ramp_extractor_;
  MarblesSlaveRamp slave_[2] = {};
  MarblesHysteresisQuantizer divider_selector_ = {17, 0.1f, 17.0f, -0.5f, 0};
  MarblesHysteresisQuantizer ratio_selector_ = {9, 0.05f, 9.0f, -0.5f, 0};
  float internal_frequency_ = 0.0f;
};

}  // namespace fent
