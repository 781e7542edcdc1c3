#include "core/dsp/SoftClip.h"

#include <gtest/gtest.h>

namespace fent {
namespace {

// SoftLimit's curve, x(27 + x^2) / (27 + 9x^2), reaches +-1 at +-3; SoftClip
// follows it there and holds +-1 beyond, on both sides (a loud negative
// sample flipped to +1 would be a full-scale click).
TEST(SoftClip, FollowsTheCurveAndHoldsBothSidesPastThree) {
  const struct {
    float x;
    float limit;
    float clip;
  } cases[] = {
      {0.0f, 0.0f, 0.0f},
      {1.0f, 28.0f / 36.0f, 28.0f / 36.0f},
      {-1.0f, -28.0f / 36.0f, -28.0f / 36.0f},
      {2.0f, 62.0f / 63.0f, 62.0f / 63.0f},
      {3.0f, 1.0f, 1.0f},
      {-3.0f, -1.0f, -1.0f},
      {4.0f, 172.0f / 171.0f, 1.0f},
      {-4.0f, -172.0f / 171.0f, -1.0f},
      {-100.0f, -1002700.0f / 90027.0f, -1.0f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(SoftLimit(c.x), c.limit, 1e-6f) << c.x;
    EXPECT_NEAR(SoftClip(c.x), c.clip, 1e-6f) << c.x;
  }
}

}  // namespace
}  // namespace fent
