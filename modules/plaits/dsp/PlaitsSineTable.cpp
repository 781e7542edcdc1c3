#include "modules/plaits/dsp/PlaitsSineTable.h"

namespace fent::plaits {
namespace {

// sin(2 pi i / 512) in double precision at compile time: fold the angle into
// -pi/2..pi/2, then a Taylor series (converges fast there).
constexpr double ConstSin(int i) {
  constexpr double kPi = 3.14159265358979323846;
  int k = i % 512;
  // sin(x) = sin(pi - x): bring the index into -128..128.
  if (k > 384) k -= 512;
  else if (k > 128) k = 256 - k;
  const double x = 2.0 * kPi * k / 512.0;
  double term = x, sum = x;
  for (int n = 1; n < 20; ++n) {
    term *= -x * x / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

constexpr PlaitsSineTableData MakeTable() {
  PlaitsSineTableData t{};
  for (int i = 0; i < kPlaitsSineTableSize; ++i) t.v[i] = static_cast<float>(ConstSin(i));
  return t;
}

}  // namespace

constexpr PlaitsSineTableData kSineTableValue = MakeTable();
const PlaitsSineTableData kPlaitsSineTable = kSineTableValue;

}  // namespace fent::plaits
