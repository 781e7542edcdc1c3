// Pitch of a note in cycles per sample at the plaits design rate.
#pragma once

#include "core/dsp/SemitoneRatio.h"

namespace fent::plaits {

// 13.75 Hz at 47872.34 Hz: note 69 is 440 Hz at that rate.
constexpr float kPlaitsA0 = 0.00028722224f;

inline float PlaitsNoteToFrequency(float note) {
  float s = note - 9.0f;
  if (s < -128.0f) s = -128.0f;
  if (s > 127.0f) s = 127.0f;
  return kPlaitsA0 * SemitonesToRatio(s);  // NaN reads as the lowest pitch
}

}  // namespace fent::plaits
