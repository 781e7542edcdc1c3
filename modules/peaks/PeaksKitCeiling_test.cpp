#include "modules/peaks/PeaksKitCeiling.h"

#include <gtest/gtest.h>

namespace fent {
namespace {

TEST(PeaksKitCeiling, PassesTheKitUnderItsKneeAndBendsTheRestUnderFullScale) {
  struct Case {
    float in;
    float out;
  };
  const Case cases[] = {
      {0.0f, 0.0f},   {0.5f, 0.5f},        {0.8f, 0.8f},          {-0.8f, -0.8f},
      {1.0f, 0.9f},   {1.4f, 0.95f},       {2.0f, 0.8f + 0.24f / 1.4f},
      {-2.0f, -0.8f - 0.24f / 1.4f},       {8.0f, 0.8f + 1.44f / 7.4f},
  };
  for (const Case& c : cases) EXPECT_NEAR(PeaksKitCeiling(c.in), c.out, 1e-6f) << c.in;
  // Below the knee bit for bit; above it rising, smooth at the knee and
  // never at full scale.
  EXPECT_EQ(PeaksKitCeiling(0.79f), 0.79f);
  EXPECT_NEAR(PeaksKitCeiling(0.801f) - 0.8f, 0.001f, 1e-5f);
  float last = 0.8f;
  for (float x = 0.81f; x < 8.0f; x += 0.01f) {
    const float y = PeaksKitCeiling(x);
    ASSERT_GT(y, last) << x;
    ASSERT_LT(y, 1.0f) << x;
    last = y;
  }
}

}  // namespace
}  // namespace fent
