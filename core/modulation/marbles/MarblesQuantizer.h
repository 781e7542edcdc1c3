// Snaps a random voltage to a scale. The amount (0..1) picks how many of the
// scale's degrees are allowed, by their weight: a small amount allows every
// degree, amount 1 only the root. The chosen level has hysteresis so a
// slowly moving amount does not flicker between two degree sets.
//
// Threads: Init on the thread that starts the engine; Process on the audio
// thread only.
#pragma once

#include <cstdint>

#include "core/modulation/marbles/MarblesScale.h"

namespace fent {

class MarblesQuantizer {
 public:
  // A scale with no degrees, more than 16, or no base interval is refused and
  // leaves the quantizer as it was.
  void Init(const MarblesScale& scale);
  // value in volts, amount -1..1 (0 or below passes the value through).
  float Process(float value, float amount);
  int level() const { return level_; }

 private:
  struct Level {
    uint16_t mask;      // degrees allowed at this level
    uint8_t first;      // 255: none
    uint8_t last;
  };

  float voltage_[kMarblesMaxDegrees] = {};
  Level levels_[7] = {};
  float correction_[7] = {};
  float base_interval_ = 0.0f;
  float base_interval_reciprocal_ = 0.0f;
  int32_t degree_count_ = 0;
  int32_t level_ = 0;
};

}  // namespace fent
