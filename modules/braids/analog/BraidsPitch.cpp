#include "modules/braids/analog/BraidsPitch.h"

#include <algorithm>

#include "modules/braids/tables/BraidsTables.h"

namespace fent {

uint32_t ComputePhaseIncrement(int32_t pitch) {
  const int32_t p = std::min(pitch, int32_t{16383});
  const int32_t octaves = (16383 - p) / 1536;
  const int32_t r = p + 1536 * octaves - 14848;  // 0..1535: place in the top octave
  const int32_t i = r >> 4;
  const int32_t f = p & 15;
  const int64_t a = BraidsPitchIncrements[i];
  const int64_t b = BraidsPitchIncrements[i + 1];
  const uint32_t v = static_cast<uint32_t>(a + (((b - a) * f) >> 4));
  // The table holds twice the increment; a far negative pitch would shift a
  // 32-bit value by 32 or more, so the shift stops at 31 (an increment of 0).
  const int32_t shift = std::min(octaves + 1, int32_t{31});
  return v >> shift;
}

uint32_t ComputeDelay(int32_t pitch) {
  int32_t p = std::clamp(pitch, int32_t{0}, int32_t{16384});
  if (p >= 16384) return BraidsDelayTable[0] >> 12;
  int32_t octaves = 0;
  while (p < 14848) {
    p += 1536;
    ++octaves;
  }
  const int32_t r = p - 14848;
  const int32_t i = r >> 4;
  const int32_t f = r & 15;
  const int64_t a = BraidsDelayTable[i];
  const int64_t b = BraidsDelayTable[i + 1];
  const uint32_t v = static_cast<uint32_t>(a + (((b - a) * f) >> 4));
  return v >> (11 - octaves);  // at most 10 octaves below: the shift stays >= 1
}

}  // namespace fent
