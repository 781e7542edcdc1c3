#include "core/dsp/FlushDenormals.h"

#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

namespace fent {
namespace {

// Halving the smallest normal float gives a subnormal; volatile keeps the
// compiler from working it out at build time.
float HalfOfSmallestNormal() {
  volatile float smallest = FLT_MIN;
  volatile float half = 0.5f;
  return smallest * half;
}

TEST(ScopedFlushDenormals, FlushesInsideAndRestoresTheThreadAfter) {
  ASSERT_TRUE(ScopedFlushDenormals::kSupported) << "no flush-to-zero switch for this processor";
  EXPECT_GT(HalfOfSmallestNormal(), 0.0f);
  {
    ScopedFlushDenormals outer;
    EXPECT_EQ(HalfOfSmallestNormal(), 0.0f);
    {
      ScopedFlushDenormals inner;
      EXPECT_EQ(HalfOfSmallestNormal(), 0.0f);
    }
    EXPECT_EQ(HalfOfSmallestNormal(), 0.0f) << "an inner guard must leave the outer one in force";
  }
  EXPECT_GT(HalfOfSmallestNormal(), 0.0f) << "the thread's own setting is back";
}

// A feedback loop left ringing into silence, as a reverb tail does: with
// flushing on it drops from the smallest normal value straight to zero and
// never lingers among the slow subnormals.
TEST(ScopedFlushDenormals, ADecayingTailNeverTurnsSubnormal) {
  ScopedFlushDenormals guard;
  volatile float y = 1.0f;
  for (int i = 0; i < 400; ++i) {
    y = y * 0.7f;
    ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL) << "after " << i + 1 << " steps";
  }
  EXPECT_EQ(y, 0.0f);
}

}  // namespace
}  // namespace fent
