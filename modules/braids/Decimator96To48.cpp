#include "modules/braids/Decimator96To48.h"

#include <cmath>

namespace fent {

namespace {

// Modified Bessel function of the first kind, order 0, by its series.
double BesselI0(double z) {
  double sum = 0.0, term = 1.0;
  for (int k = 0; k <= 24; ++k) {
    if (k > 0) term *= (z / 2.0) / k;
    sum += term * term;
  }
  return sum;
}

}  // namespace

void Decimator96To48::Init() {
  constexpr double kPi = 3.14159265358979323846;
  double c[16];
  double total = 0.0;
  for (int i = 0; i < 16; ++i) {
    const double t = i - 7.5;
    const double h = std::sin(0.45 * kPi * t) / (kPi * t);
    const double a = (2.0 / 15.0) * i - 1.0;
    const double window = BesselI0(7.0 * std::sqrt(std::fmax(1.0 - a * a, 0.0))) / BesselI0(7.0);
    c[i] = h * window;
    total += c[i];
  }
  for (int i = 0; i < 16; ++i) coefficients[i] = static_cast<float>(c[i] / total);
  for (int i = 0; i < 32; ++i) history_left[i] = history_right[i] = 0.0f;
  history_index = 0;
  phase = 0;
}

}  // namespace fent
