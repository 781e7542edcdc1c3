/*
 * Checks the real FFT against closed forms. A delayed impulse must give the cosine and sine
 * entries of the documented layout. Random inputs at sizes 16, 128 and 4096 must match direct sums
 * and come back as n times themselves.
 */
#include "core/dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace fent {
namespace {

TEST(RealFft, DelayedImpulseGivesCosinesAndSines) {
  auto fft = std::make_unique<RealFft>();
  fft->Init();
  std::vector<float> in(16, 0.0f), out(16);
  // With a unit impulse at sample 1, each entry is exactly the cosine or sine of 2 pi k / 16. For
  // example, entry 4 is cos(pi/2) = 0 and entry 12 is sin(pi/2) = 1.
  in[1] = 1.0f;
  fft->ForwardAnySize(in.data(), out.data(), 4);
  const double kPi = 3.14159265358979323846;
  for (int k = 0; k <= 8; ++k) EXPECT_NEAR(out[k], std::cos(2 * kPi * k / 16), 1e-6) << k;
  for (int k = 1; k < 8; ++k) EXPECT_NEAR(out[8 + k], std::sin(2 * kPi * k / 16), 1e-6) << k;
}

TEST(RealFft, MatchesADirectTransformAndInvertsToNTimesTheInput) {
  auto fft = std::make_unique<RealFft>();
  fft->Init();
  for (int log2 : {4, 7, 12}) {
    const int n = 1 << log2;
    std::vector<float> x(n), in(n), spectrum(n), back(n);
    uint32_t state = 7;
    for (int i = 0; i < n; ++i) {
      state = state * 1664525u + 1013904223u;
      x[i] = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    in = x;
    // Forward overwrites in, so x keeps the untouched input for the direct sums and the final
    // comparison.
    fft->ForwardAnySize(in.data(), spectrum.data(), log2);
    // Spot-check bins against the direct sums.
    for (int k : {0, 1, 3, n / 4, n / 2 - 1, n / 2}) {
      double re = 0, im = 0;
      for (int i = 0; i < n; ++i) {
        const double a = 2.0 * 3.14159265358979323846 * k * i / n;
        re += x[i] * std::cos(a);
        im += x[i] * std::sin(a);
      }
      EXPECT_NEAR(spectrum[k], re, 1e-3 * std::sqrt(n)) << n << " " << k;
      if (k > 0 && k < n / 2) {
        EXPECT_NEAR(spectrum[n / 2 + k], im, 1e-3 * std::sqrt(n)) << n << " " << k;
      }
    }
    fft->InverseAnySize(spectrum.data(), back.data(), log2);
    // Neither direction scales, so the round trip returns n * x[i], and the tolerance grows with n
    // as well.
    for (int i = 0; i < n; ++i) ASSERT_NEAR(back[i], n * x[i], 1e-4 * n) << n << " " << i;
  }
}

}  // namespace
}  // namespace fent
