/*
 * Checks that ratio 1 acts as a fixed delay and that wild ratio and size settings keep the phase
 * in 0..1 and the output finite.
 */
#include "core/fx/cores/CloudsPitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fent {
namespace {

TEST(CloudsPitchShifter, RatioOneIsAFixedDelay) {
  std::vector<int16_t> memory(CloudsPitchShifter::kMemorySize);
  CloudsPitchShifter shifter;
  shifter.Init(memory.data());
  shifter.ratio = 1.0f;
  shifter.size = 1000.0f;
  // The phase stands still at 1 (from 0 it wraps up once), so the taps sit
  // at 1000 (weight 0) and 500 (weight 1) samples back.
  std::vector<float> out;
  // The phase sits at 1, so tri is 0 and all weight falls on the half tap, 1000 + 500 - 1000 = 500
  // samples back. The impulse at 100 therefore appears at 600, and the right channel mirrors it.
  for (int n = 0; n < 2000; ++n) {
    FloatFrame f = {n == 100 ? 0.5f : 0.0f, n == 100 ? -0.5f : 0.0f};
    shifter.Process(f);
    out.push_back(f.l);
    EXPECT_NEAR(f.r, -f.l, 1e-6f);
  }
  for (int n = 0; n < 2000; ++n) EXPECT_NEAR(out[n], n == 600 ? 0.5f : 0.0f, 1e-4f) << n;
}

TEST(CloudsPitchShifter, BadSettingsKeepTheReadsInsideTheLine) {
  std::vector<int16_t> memory(CloudsPitchShifter::kMemorySize);
  CloudsPitchShifter shifter;
  shifter.Init(memory.data());
  // The shifter is not re-initialised between the 36 combinations, so each one starts from
  // whatever phase the previous left, including after NaN and infinite settings.
  const float ratios[] = {NAN, INFINITY, -INFINITY, 1e9f, -1e9f, 0.0f};
  const float sizes[] = {NAN, 0.0f, -5.0f, 1e9f, 1.0f, 2047.0f};
  for (float ratio : ratios) {
    for (float size : sizes) {
      shifter.ratio = ratio;
      shifter.size = size;
      for (int n = 0; n < 64; ++n) {
        FloatFrame f = {0.5f, -0.5f};
        shifter.Process(f);
        ASSERT_TRUE(std::isfinite(f.l) && std::isfinite(f.r)) << ratio << " " << size;
        ASSERT_GE(shifter.phase, 0.0f);
        ASSERT_LE(shifter.phase, 1.0f);
      }
    }
  }
}

}  // namespace
}  // namespace fent
