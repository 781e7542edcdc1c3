#include "core/dsp/PeakAbs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace fent {
namespace {

float PlainPeak(const float* a, const float* b, int n) {
  float peak = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float m = std::fabs(a[i]) > std::fabs(b[i]) ? std::fabs(a[i]) : std::fabs(b[i]);
    if (m > peak) peak = m;
  }
  return peak;
}

// Lengths around the eight-lane stride, with the largest sample placed in
// the body, in the tail and on either channel.
TEST(PeakAbs, MatchesAPlainLoopForEveryLengthAndPlace) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
  for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 192}) {
    for (int place = 0; place < n; place += (n > 20 ? 37 : 1)) {
      for (int channel = 0; channel < 2; ++channel) {
        std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
          a[static_cast<size_t>(i)] = sample(random);
          b[static_cast<size_t>(i)] = sample(random);
        }
        (channel ? b : a)[static_cast<size_t>(place)] = -0.9f;
        EXPECT_EQ(PeakAbs(a.data(), b.data(), n), 0.9f) << n << " " << place << " " << channel;
        EXPECT_EQ(PeakAbs(a.data(), b.data(), n), PlainPeak(a.data(), b.data(), n));
      }
    }
    if (n == 0) {
      EXPECT_EQ(PeakAbs(nullptr, nullptr, 0), 0.0f);
    }
  }
}

// Zeros of either sign are silence: the peak is +0, never -0 (a meter that
// compares or divides by it sees plain zero).
TEST(PeakAbs, NegativeZerosGivePositiveZero) {
  const float a[9] = {-0.0f, -0.0f, 0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
  const float b[9] = {-0.0f, 0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f, -0.0f};
  const float peak = PeakAbs(a, b, 9);
  EXPECT_EQ(peak, 0.0f);
  EXPECT_FALSE(std::signbit(peak));
}

}  // namespace
}  // namespace fent
