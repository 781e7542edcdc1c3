/*
 * Builds the pitch and sine tables once, inside a function-local static, and hands out pointers to
 * them. WarpsNoteToFrequency clamps a note and counts it in 1/256 semitones. It then multiplies a
 * whole-semitone entry of the high table by a fractional entry of the low table.
 */
#include "modules/warps/dsp/WarpsPitchTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace fent::warps {
namespace {

struct PitchTables {
  std::array<float, kWarpsPitchTableSize> high{};
  std::array<float, kWarpsPitchTableSize> low{};
  std::array<float, kWarpsSineTableSize> sine{};

  PitchTables() {
    for (int k = 0; k < kWarpsPitchTableSize; ++k) {
      const double hz = 440.0 * std::pow(2.0, (k - 117) / 12.0);
      high[k] = static_cast<float>(std::min(0.125, hz / 96000.0));
      low[k] = static_cast<float>(std::pow(2.0, k / 3072.0));
    }
    for (int j = 0; j < kWarpsSineTableSize; ++j) {
      // The 257 entries past 1024 repeat the start of the period, so interpolating reads at index
      // + 1 stay inside the table.
      sine[j] = static_cast<float>(std::sin(2.0 * std::numbers::pi * j / 1024.0));
    }
  }
};

const PitchTables& Tables() {
  static const PitchTables tables;
  return tables;
}

}  // namespace

const float* WarpsPitchHigh() { return Tables().high.data(); }
const float* WarpsPitchLow() { return Tables().low.data(); }
const float* WarpsSineTable() { return Tables().sine.data(); }

float WarpsNoteToFrequency(float note) {
  constexpr float kLowest = -12288.0f / 256.0f;
  if (!(note >= kLowest)) note = kLowest;
  if (note > 53247.0f / 256.0f) note = 53247.0f / 256.0f;
  int d = static_cast<int>(256.0f * note);
  d = std::clamp(d, -12288, 53247);
  const PitchTables& t = Tables();
  // Note 69 gives d 17664, row (17664 + 12288) >> 8 = 117 and fraction 0, which is 440/96000. The
  // offset keeps negative notes at a non-negative row, while d & 255 still picks the right
  // fraction.
  return t.high[(d + 12288) >> 8] * t.low[d & 255];
}

}  // namespace fent::warps
