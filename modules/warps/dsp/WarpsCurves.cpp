#include "modules/warps/dsp/WarpsCurves.h"

#include <array>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace fent::warps {
namespace {

constexpr double kRootHalf = 0.70710678118654752440;  // 1 / sqrt(2)

// Monotone cubic (Fritsch-Carlson) through the points (x[i], y[i]), x
// increasing, evaluated at t. Keeps every extremum at a given point, so the
// curve never overshoots the values it is drawn through.
template <int N>
double MonotoneCubic(const double (&x)[N], const double (&y)[N], double t) {
  double slope[N - 1];
  for (int i = 0; i < N - 1; ++i) slope[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
  double m[N];
  m[0] = slope[0];
  m[N - 1] = slope[N - 2];
  for (int i = 1; i < N - 1; ++i) {
    if (slope[i - 1] * slope[i] <= 0.0) {
      m[i] = 0.0;
    } else {
      const double w1 = 2.0 * (x[i + 1] - x[i]) + (x[i] - x[i - 1]);
      const double w2 = (x[i + 1] - x[i]) + 2.0 * (x[i] - x[i - 1]);
      m[i] = (w1 + w2) / (w1 / slope[i - 1] + w2 / slope[i]);
    }
  }
  int s = 0;
  while (s < N - 2 && t > x[s + 1]) ++s;
  const double h = x[s + 1] - x[s];
  const double u = (t - x[s]) / h;
  const double u2 = u * u, u3 = u2 * u;
  return (2 * u3 - 3 * u2 + 1) * y[s] + (u3 - 2 * u2 + u) * h * m[s] + (-2 * u3 + 3 * u2) * y[s + 1] +
         (u3 - u2) * h * m[s + 1];
}

struct Curves {
  std::array<float, kWarpsCrossfadeSize> up{};
  std::array<float, kWarpsCrossfadeSize> down{};
  std::array<float, kWarpsFoldSize> fold{};

  Curves() {
    // The crossfade is sin(theta) / sqrt(2) with theta running 0..pi/2 over
    // entries 4..252: equal power with its partner at every step. theta is
    // drawn through the angles of the levels the curve must reach.
    const double rows[] = {4, 5, 64, 128, 192, 252};
    const double levels[] = {0.0, 0.00025931222, 0.25925827, 0.49840835, 0.6562028, kRootHalf};
    double angle[6];
    for (int i = 0; i < 6; ++i) angle[i] = std::asin(std::min(1.0, levels[i] * std::numbers::sqrt2));
    for (int i = 0; i < kWarpsCrossfadeSize; ++i) {
      double theta = 0.0;
      if (i >= 252) {
        theta = 0.5 * std::numbers::pi;
      } else if (i > 4) {
        theta = MonotoneCubic(rows, angle, i);
      }
      up[i] = static_cast<float>(std::sin(theta) * kRootHalf);
    }
    down[0] = up[256];
    for (int i = 1; i < kWarpsCrossfadeSize; ++i) down[i] = up[257 - i];

    // The fold curve: saturating at both ends, folding back and forth near
    // the middle, so that more drive sweeps the signal over more folds.
    const double at[] = {0, 1024, 1536, 1792, 1920, 2048, 2176, 2304, 2560, 3072, 4096};
    const double value[] = {-0.867801, -0.840029, -0.754686, 0.504257, -0.188956, 0.004767,
                            -0.198528, -0.025705, 0.653103,  0.819178, 0.867667};
    for (int i = 0; i < kWarpsFoldSize; ++i) fold[i] = static_cast<float>(MonotoneCubic(at, value, i));
  }
};

const Curves& Tables() {
  static const Curves curves;
  return curves;
}

}  // namespace

const float* WarpsCrossfadeUp() { return Tables().up.data(); }
const float* WarpsCrossfadeDown() { return Tables().down.data(); }
const float* WarpsFoldTable() { return Tables().fold.data(); }

}  // namespace fent::warps
