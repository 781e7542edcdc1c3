/*
 * Checks the starting state of the per-thread generator and the semitone ratio tables. That covers
 * exact table hits, the truncated 1/256 fraction, and clamping of NaN and out-of-range input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"

namespace fent {
namespace {

TEST(SharedRandomState, FreshThreadStartsAt33) {
  uint32_t first = 0, second = 0;
  // A new thread is used so that draws made earlier on the test thread cannot move the state.
  std::thread t([&] {
    first = SharedRandomState::GetWord();
    second = SharedRandomState::GetWord();
  });
  t.join();
  // 33 * 1664525 + 1013904223 = 1068833548, which is the first step from 33.
  EXPECT_EQ(first, 1068833548u);
  EXPECT_EQ(second, 1068833548u * 1664525u + 1013904223u);
}

TEST(SemitonesToRatio, Table) {
  const float* whole = SemitoneWholeRatios();
  const float* frac = SemitoneFractionRatios();
  EXPECT_EQ(whole[256], 0.0f);
  EXPECT_EQ(frac[256], 0.0f);
  EXPECT_EQ(SemitonesToRatio(0.0f), 1.0f);
  // 12 semitones gives index 140, whose entry is 2^(12/12) = 2, and fraction index 0, whose entry
  // is 2^0 = 1.
  EXPECT_EQ(SemitonesToRatio(12.0f), 2.0f);
  EXPECT_FLOAT_EQ(SemitonesToRatio(-128.0f), static_cast<float>(std::exp2(-128.0 / 12.0)));
  // 127.5 + 128 = 255.5 gives whole index 255 and fraction 0.5 * 256 = 128.
  EXPECT_EQ(SemitonesToRatio(127.5f), whole[255] * frac[128]);
  // 0.01 semitones times 256 is 2.56, which truncates to fraction index 2 on whole ratio 1.
  EXPECT_EQ(SemitonesToRatio(0.01f), frac[2]);
  EXPECT_FLOAT_EQ(frac[2], static_cast<float>(std::exp2(2.0 / 3072.0)));
  // Outside the range, and NaN, stay inside the tables.
  EXPECT_EQ(SemitonesToRatio(std::numeric_limits<float>::quiet_NaN()), whole[0]);
  // 1e30 is held just below 128, so it reads whole[255] = 2^(127/12), which is above 1000.
  EXPECT_GT(SemitonesToRatio(1e30f), 1000.0f);
  EXPECT_EQ(SemitonesToRatio(-1e30f), whole[0]);
  for (int i = 0; i < 256; ++i)
    EXPECT_FLOAT_EQ(whole[i], static_cast<float>(std::exp2((i - 128) / 12.0)));
}

}  // namespace
}  // namespace fent
