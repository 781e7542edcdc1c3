/*
 * Fills the 257-entry shift table once, at static initialization, and reads it with linear
 * interpolation; entry 0 is 1 - atan(1) / pi = 0.75.
 */
#include "modules/plaits/dsp/physical/PlaitsSvfShiftTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fent::plaits {
namespace {

PlaitsSvfShiftTableData MakeTable() {
  PlaitsSvfShiftTableData t{};
  for (int i = 0; i < kPlaitsSvfShiftTableSize; ++i) {
    t.v[i] = static_cast<float>(1.0 - std::atan(std::pow(2.0, -i / 12.0)) / std::numbers::pi);
  }
  return t;
}

}  // namespace

const PlaitsSvfShiftTableData kPlaitsSvfShiftTable = MakeTable();

float PlaitsSvfShift(float semitones) {
  float x = std::clamp(semitones, 0.0f, static_cast<float>(kPlaitsSvfShiftTableSize - 1));
  if (!(x >= 0.0f)) x = 0.0f;  // NaN
  // i stops at 255 so i + 1 stays in the table; at 256, the weight is 1 and the last entry is
  // read.
  const int i = std::min(static_cast<int>(x), kPlaitsSvfShiftTableSize - 2);
  const float a = kPlaitsSvfShiftTable.v[i];
  return a + (kPlaitsSvfShiftTable.v[i + 1] - a) * (x - static_cast<float>(i));
}

}  // namespace fent::plaits
