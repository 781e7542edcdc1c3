// Curves of the waveshaping model, made by tools/MakePlaitsTables.cpp.
//
// Five shaping curves of 257 signed 16-bit entries (full scale +-32767), read
// for inputs -1..1 at index 128x + 128, in the order the shape knob blends
// them: 0 a steep S-curve (steepest at 0 and at the ends, flat around +-0.5,
// through +-16384 at +-0.5), 1 a milder one of the same family, 2 linear, 3 an
// odd bump (0 with zero slope at the centre and the ends, extremes -+29125 at
// entries 43 and 213), 4 a double bump 32767 sin(1.5 pi x).
//
// Two wavefolders of 516 floats, odd about entry 256: the fold (-0.99805 at
// entry 0 to 1.0 at entries 514 and 515, about 0.078 per entry at the centre,
// five zero crossings) and the second fold (1.0 to -1.00137, about 0.0964 per
// entry, eleven zero crossings).
#pragma once

#include <cstdint>

namespace fent::plaits {

constexpr int kPlaitsWaveshaperCount = 5;
constexpr int kPlaitsWaveshaperSize = 257;
constexpr int kPlaitsFoldSize = 516;

extern const int16_t kPlaitsWaveshaperTables[kPlaitsWaveshaperCount][kPlaitsWaveshaperSize];
extern const float kPlaitsFold[kPlaitsFoldSize];
extern const float kPlaitsFold2[kPlaitsFoldSize];

}  // namespace fent::plaits
