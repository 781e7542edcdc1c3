#include "core/engine/PoolSwitch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace fent {
namespace {

constexpr int64_t kPeriod = 4000000;  // a 4 ms block

// On at half the period (2 ms of one core's time per 4 ms block), off again
// at a quarter (1 ms) but only after a second (250 blocks) on; between the
// two, and inside the second, the last decision stands.
TEST(PoolSwitch, ComesOnAtHalfThePeriodAndGoesOffAtAQuarterAfterASecond) {
  struct Step {
    int blocks;
    int64_t typical_ns;
    bool on_after;
  };
  const Step steps[] = {
      {500, 130000, false},   // the demo's cost: the calling thread alone
      {10, 1999999, false},   // just under half
      {1, 2000000, true},     // half: on
      {100, 1500000, true},   // between the thresholds
      {149, 900000, true},    // under a quarter, but not yet a second on
      {1, 900000, false},     // the 250th block on: off
      {50, 1500000, false},   // between the thresholds: stays off
      {1, 3900000, true},     // on again
      {300, 1000001, true},   // just over a quarter: stays on
      {1, 1000000, false},    // a quarter: off
  };
  PoolSwitch s(kPeriod);
  EXPECT_FALSE(s.on());
  int n = 0;
  for (const Step& step : steps) {
    // Every block of a step decides alike: a change comes at its first block.
    for (int b = 0; b < step.blocks; ++b) {
      ASSERT_EQ(s.Next(step.typical_ns), step.on_after) << "step " << n << " block " << b;
    }
    ++n;
  }
}

}  // namespace
}  // namespace fent
