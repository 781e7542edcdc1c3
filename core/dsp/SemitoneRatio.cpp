#include "core/dsp/SemitoneRatio.h"

#include <array>

namespace fent {
namespace {

// 2^x in double precision at compile time: split off the integer part, then
// a Taylor series of e^(f ln 2) for the fraction (converges fast on [0, 1)).
constexpr double ConstExp2(double x) {
  int n = static_cast<int>(x);
  if (static_cast<double>(n) > x) --n;
  const double f = (x - n) * 0.693147180559945309417232121458;
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= f / k;
    sum += term;
  }
  for (; n > 0; --n) sum *= 2.0;
  for (; n < 0; ++n) sum *= 0.5;
  return sum;
}

constexpr std::array<float, 257> MakeTable(double numerator_offset, double denominator) {
  std::array<float, 257> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<float>(ConstExp2((i + numerator_offset) / denominator));
  t[256] = 0.0f;
  return t;
}

constexpr std::array<float, 257> kWhole = MakeTable(-128.0, 12.0);
constexpr std::array<float, 257> kFraction = MakeTable(0.0, 3072.0);

}  // namespace

const float* SemitoneWholeRatios() { return kWhole.data(); }
const float* SemitoneFractionRatios() { return kFraction.data(); }

float SemitonesToRatio(float s) {
  // Held below 128 so the whole index stays at most 255; NaN reads as -128.
  constexpr float kTop = 127.99998f;
  if (!(s >= -128.0f)) s = -128.0f;
  if (s > kTop) s = kTop;
  const float x = s + 128.0f;
  const int i = static_cast<int>(x);
  const float f = x - static_cast<float>(i);
  int fi = static_cast<int>(f * 256.0f);
  if (fi > 255) fi = 255;
  return kWhole[i] * kFraction[fi];
}

}  // namespace fent
