// How much of a period is left of a string loop once its damping low-pass
// (q 0.5) adds its phase delay: entry i = 1 - atan(2^(-i/12)) / pi for a cutoff
// i semitones above the note (0.75 at the note, rising towards 1).
#pragma once

namespace fent::plaits {

constexpr int kPlaitsSvfShiftTableSize = 257;

struct PlaitsSvfShiftTableData {
  float v[kPlaitsSvfShiftTableSize];
};
extern const PlaitsSvfShiftTableData kPlaitsSvfShiftTable;

// Read at a cutoff in semitones (0..256) with linear interpolation.
float PlaitsSvfShift(float semitones);

}  // namespace fent::plaits
