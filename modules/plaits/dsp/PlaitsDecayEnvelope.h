// The voice's decay envelope: struck to 1 by a trigger, then losing a share
// of its value at every call (10% at LPG DECAY 0, about 0.04% at 1).
#pragma once

#include "core/dsp/SemitoneRatio.h"

namespace fent::plaits {

class PlaitsDecayEnvelope {
 public:
  void Init() { value_ = 0.0f; }
  void Trigger() { value_ = 1.0f; }
  // One step per call, whatever the block size; returns the new value.
  float Process(float decay) {
    value_ *= 1.0f - 0.1f * SemitonesToRatio(-96.0f * decay);
    return value_;
  }
  float value() const { return value_; }

 private:
  float value_ = 0.0f;
};

}  // namespace fent::plaits
