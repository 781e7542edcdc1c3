#include "core/modulation/marbles/MarblesBetaCurves.h"

#include <cmath>

namespace fent {
namespace {

// (alpha, beta) of each distribution curve by bias row and spread column.
// In every column alpha + beta is the same; row 4 is symmetric and lower rows
// lean toward 0.
constexpr double kBetaParams[kMarblesBiasRows][kMarblesSpreadColumns][2] = {
    {{32.9, 479.1}, {6.001, 26}, {2.055, 5.945}, {1.513, 4.144}, {1.1, 2.9},
     {0.791, 2.037}, {0.5623, 1.438}, {0.3955, 1.019}, {0.1284, 0.3716}},
    {{74.44, 437.6}, {8.865, 23.13}, {2.678, 5.322}, {1.941, 3.716}, {1.396, 2.604},
     {0.9967, 1.832}, {0.7071, 1.293}, {0.4984, 0.9158}, {0.1674, 0.3326}},
    {{138, 374}, {11.91, 20.09}, {3.273, 4.727}, {2.343, 3.314}, {1.671, 2.329},
     {1.187, 1.641}, {0.8409, 1.159}, {0.5936, 0.8206}, {0.2046, 0.2954}},
    {{198.1, 313.9}, {14.16, 17.85}, {3.681, 4.319}, {2.616, 3.041}, {1.856, 2.144},
     {1.315, 1.513}, {0.9306, 1.069}, {0.6576, 0.7566}, {0.23, 0.27}},
    {{256, 256}, {16, 16}, {4, 4}, {2.828, 2.828}, {2, 2},
     {1.414, 1.414}, {1, 1}, {0.7071, 0.7071}, {0.25, 0.25}},
};

// Continued fraction of the incomplete beta function (modified Lentz).
double BetaContinuedFraction(double a, double b, double x) {
  constexpr double kTiny = 1e-300;
  const double qab = a + b;
  const double qap = a + 1.0;
  const double qam = a - 1.0;
  double c = 1.0;
  double d = 1.0 - qab * x / qap;
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1.0 / d;
  double h = d;
  for (int m = 1; m <= 2000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < 1e-15) break;
  }
  return h;
}

// Regularised incomplete beta I_x(a, b); log_beta = ln B(a, b).
double RegularizedBeta(double a, double b, double log_beta, double x) {
  if (x <= 0.0) return 0.0;
  if (x >= 1.0) return 1.0;
  const double front = std::exp(a * std::log(x) + b * std::log1p(-x) - log_beta);
  if (x < (a + 1.0) / (a + b + 2.0)) return front * BetaContinuedFraction(a, b, x) / a;
  return 1.0 - front * BetaContinuedFraction(b, a, 1.0 - x) / b;
}

double LogBeta(double a, double b) { return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b); }

}  // namespace

double BetaQuantile(double a, double b, double p) {
  if (!(p > 0.0)) return 0.0;
  if (p >= 1.0) return 1.0;
  const double log_beta = LogBeta(a, b);
  // Newton steps on I_x(a, b) - p, kept inside a shrinking bracket (a step
  // that leaves it, or meets a density that is not finite, bisects instead).
  double lo = 0.0;
  double hi = 1.0;
  double x = 0.5;
  for (int iteration = 0; iteration < 200; ++iteration) {
    const double f = RegularizedBeta(a, b, log_beta, x) - p;
    if (f == 0.0) return x;
    if (f < 0.0) {
      lo = x;
    } else {
      hi = x;
    }
    if (hi - lo < 1e-15 * (hi > 1e-300 ? hi : 1.0) || std::fabs(f) < 1e-14) break;
    const double density =
        std::exp((a - 1.0) * std::log(x) + (b - 1.0) * std::log1p(-x) - log_beta);
    double next = x - f / density;
    if (!std::isfinite(next) || next <= lo || next >= hi) next = 0.5 * (lo + hi);
    x = next;
  }
  return x;
}

void ComputeMarblesCurve(int row, int column, float* curve) {
  const double a = kBetaParams[row][column][0];
  const double b = kBetaParams[row][column][1];
  for (int i = 0; i < kMarblesCurveZone; ++i) {
    const double p = i / 128.0;
    curve[i] = static_cast<float>(BetaQuantile(a, b, p));
    curve[kMarblesCurveZone + i] = static_cast<float>(BetaQuantile(a, b, 0.05 * p));
    curve[2 * kMarblesCurveZone + i] = static_cast<float>(BetaQuantile(a, b, 0.95 + 0.05 * p));
  }
}

}  // namespace fent
