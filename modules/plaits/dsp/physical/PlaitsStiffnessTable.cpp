/*
 * Fills the 65-entry stiffness table once, at static initialization, and reads it with linear
 * interpolation.
 */
#include "modules/plaits/dsp/physical/PlaitsStiffnessTable.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fent::plaits {
namespace {

PlaitsStiffnessTableData MakeTable() {
  PlaitsStiffnessTableData t{};
  for (int i = 0; i < kPlaitsStiffnessTableSize; ++i) {
    const double g = i / 64.0;
    double v;
    // Entry i stands for structure i/64. The curve is linear from -0.0625 at 0 up to 0 at 0.25,
    // flat to 0.3, exponential from 0 to about 1.0 at 0.9, then a raised cosine from 1 to 2.
    if (g < 0.25) {
      v = -(0.25 - g) * 0.25;
    } else if (g < 0.3) {
      v = 0.0;
    } else if (g < 0.9) {
      v = 0.01 * std::pow(10.0, 2.005 * (g - 0.3) / 0.6) - 0.01;
    } else {
      const double x = (g - 0.9) / 0.1;
      v = 1.5 - std::cos(std::numbers::pi * x * x) / 2.0;
    }
    t.v[i] = static_cast<float>(v);
  }
  // The last two entries are forced to exactly 2.
  t.v[63] = 2.0f;
  t.v[64] = 2.0f;
  return t;
}

}  // namespace

const PlaitsStiffnessTableData kPlaitsStiffnessTable = MakeTable();

float PlaitsStiffness(float structure) {
  constexpr int kLast = kPlaitsStiffnessTableSize - 1;
  float x = std::clamp(structure * static_cast<float>(kLast), 0.0f, static_cast<float>(kLast));
  // std::clamp passes NaN through, so it is caught here.
  if (!(x >= 0.0f)) x = 0.0f;  // NaN
  const int i = static_cast<int>(x);
  // At structure 1 the second entry would lie past the table: hold it.
  const int j = std::min(i + 1, kLast);
  const float a = kPlaitsStiffnessTable.v[i];
  return a + (kPlaitsStiffnessTable.v[j] - a) * (x - static_cast<float>(i));
}

}  // namespace fent::plaits
