/*
 * Builds the granular processor's lookup tables once, on the first call to GetCloudsTables, and
 * returns that same instance on every later call.
 */
#include "core/fx/clouds/CloudsTables.h"

#include <cmath>

namespace fent {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The window is sqrt(h(x)) on the rising half, h being the normalised integral
// of (x (1 - x))^1.5: h(x) + h(1 - x) = 1 gives power complementarity, and the
// window rises as x^1.25 from its edge.
void FillWindow(float* w) {
  constexpr int kHalf = 2048;
  constexpr int kSub = 16;
  // Midpoint rule with 16 points per entry; only ratios of the sums are used, so no step width is
  // applied.
  double cumulative[kHalf + 1];
  cumulative[0] = 0.0;
  auto kernel = [](double x) { return std::pow(x * (1.0 - x), 1.5); };
  for (int i = 0; i < kHalf; ++i) {
    double sum = 0.0;
    for (int s = 0; s < kSub; ++s) sum += kernel((i + (s + 0.5) / kSub) / kHalf);
    cumulative[i + 1] = cumulative[i] + sum;
  }
  const double total = cumulative[kHalf];
  double h[kHalf + 1];
  for (int i = 0; i <= kHalf / 2; ++i) {
    h[i] = cumulative[i] / total;
  }
  // Only the lower half comes from the integral. The middle is set to 0.5 and the upper half to 1
  // - h, so h(x) + h(1 - x) = 1 holds exactly in the table.
  h[kHalf / 2] = 0.5;
  for (int i = 0; i < kHalf / 2; ++i) h[kHalf - i] = 1.0 - h[i];
  for (int i = 0; i <= kHalf; ++i) w[i] = static_cast<float>(std::sqrt(h[i]));
  // Mirrors the rising half into entries 2049..4095, giving a symmetric window whose entry 0 is 0.
  for (int i = 1; i < kHalf; ++i) w[2 * kHalf - i] = w[i];
}

CloudsTables Build() {
  CloudsTables t{};
  for (int i = 0; i < CloudsTables::kGrainSizeEntries; ++i) {
    // Doubles every 64 entries, starting from 1024.
    t.grain_size[i] = static_cast<float>(std::floor(1024.0 * std::exp2(i / 64.0)));
  }
  for (int i = 0; i < CloudsTables::kSineEntries; ++i) {
    t.sine[i] = static_cast<float>(std::sin(2.0 * kPi * i / 1024.0));
  }
  for (int i = 0; i < CloudsTables::kRaisedCosineEntries; ++i) {
    t.raised_cosine[i] = static_cast<float>(0.5 - 0.5 * std::cos(kPi * i / 4096.0));
  }
  for (int i = 0; i < 512; ++i) {
    t.arcsine[i] = static_cast<uint16_t>(std::floor(std::asin(i / 512.0) * 32768.0 / kPi));
  }
  t.arcsine[512] = 16383;
  FillWindow(t.window);
  for (int k = 0; k < CloudsTables::kXfadeEntries; ++k) {
    // u clamps to 0 at k = 0 and to 1 from k = 16 on. Dividing sin and cos by sqrt 2 keeps wet
    // squared plus dry squared at 1/2.
    double u = (52.0 * k / 16.0 - 1.0) / 50.0;
    u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
    const double theta = 0.5 * kPi * u;
    t.xfade_wet[k] = static_cast<float>(std::sin(theta) / std::sqrt(2.0));
    t.xfade_dry[k] = static_cast<float>(std::cos(theta) / std::sqrt(2.0));
  }
  return t;
}

}  // namespace

const CloudsTables& GetCloudsTables() {
  // Function-local static: built on first use, with initialisation that C++ makes thread-safe.
  static const CloudsTables tables = Build();
  return tables;
}

}  // namespace fent
