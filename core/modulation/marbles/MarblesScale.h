// The six scales the random modulation page quantizes its X values to: one
// volt per octave, each degree with a weight saying how strongly it belongs
// (255 = the root, always kept; small weights are dropped first as the
// quantizing amount grows).
#pragma once

#include <cstdint>

namespace fent {

constexpr int kMarblesScaleCount = 6;
constexpr int kMarblesMaxDegrees = 16;

struct MarblesScale {
  float base_interval;  // volts per repetition of the scale
  int32_t degree_count;
  struct Degree {
    float voltage;
    uint8_t weight;
  } degrees[kMarblesMaxDegrees];
};

// MAJOR, MINOR, PENTATONIC, PELOG, BHAIRAV, SHRI: the SCALE knob's order.
const MarblesScale* MarblesScales();

}  // namespace fent
