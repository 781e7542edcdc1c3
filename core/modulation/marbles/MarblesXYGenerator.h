// The melodic half of the random modulation page: four outputs (X1, X2, X3
// and Y) that each take a new random value whenever their clock ramp wraps.
// X1..X3 share one group of settings (varied across the three by the
// IDENTICAL, BUMP or TILT mode) and run from the t generator's ramps; Y has
// its own group and runs from the master clock (or the chosen X clock)
// divided by its own ratio. Runs at the page's control rate and allocates
// nothing.
//
// Threads: the audio thread only; Init (and the page's scale set-up) on the
// thread that starts the engine.
#pragma once

#include <cstdint>

#include "core/modulation/marbles/MarblesOutputChannel.h"
#include "core/modulation/marbles/MarblesRamps.h"
#include "core/modulation/marbles/MarblesRandomSequence.h"
#include "core/modulation/marbles/MarblesRandomStream.h"
#include "core/modulation/marbles/RampExtractor.h"

namespace fent {

enum MarblesControlMode : int32_t { kXModeIdentical = 0, kXModeBump = 1, kXModeTilt = 2 };
enum MarblesVoltageRange : int32_t { kXRange2V = 0, kXRange5V = 1, kXRangeBipolar5V = 2 };

struct MarblesGroupSettings {
  int32_t control_mode;   // MarblesControlMode
  int32_t voltage_range;  // MarblesVoltageRange
  uint8_t register_mode;  // always off here
  float register_value;
  float spread;
  float bias;
  float steps;
  float deja_vu;
  int32_t scale_index;  // 0..5
  int32_t length;       // deja-vu loop length 1..16
  struct {
    int32_t multiply;
    int32_t divide;
  } ratio;
};

constexpr int kMarblesChannels = 4;  // X1, X2, X3, Y

class MarblesXYGenerator {
 public:
  void Init(MarblesRandomStream* stream, float rate_hz);

  // clock_source: 0 T1+T2+T3 (X1 from T1, X2 from T2, X3 from T3), 1 T1, 2 T2,
  // 3 T3 (all three from that ramp). Writes out[4i + k] for channel k. The
  // external ramp is used as scratch for the Y clock and overwritten.
  void Process(int clock_source, const MarblesGroupSettings& x, const MarblesGroupSettings& y,
               bool& reset, const uint8_t* external_gate_flags, const MarblesRamps& ramps,
               float* out, int n);

  MarblesOutputChannel& channel(int k) { return channels_[k]; }
  MarblesRandomSequence& sequence(int k) { return sequences_[k]; }

 private:
  struct YDivider {
    float previous;
    float phase;
    float max_phase;
    float ratio;
    int32_t countdown;
    uint8_t restart_pending;
  };

  MarblesRandomSequence sequences_[kMarblesChannels];
  MarblesOutputChannel channels_[kMarblesChannels];
  RampExtractor external_clock_;  // no setting selects it: idle
  YDivider divider_ = {};
  int32_t external_clock_countdown_ = 0;
  uint8_t resync_[kMarblesChannels] = {};
};

}  // namespace fent
