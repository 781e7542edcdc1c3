/*
 * Checks SaturateInt16 on a table of inputs: fractions truncate toward zero, values at or past
 * either 16-bit limit (infinities included) hold at that limit, and NaN stores 0.
 */
#include "core/dsp/SaturateInt16.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fent {
namespace {

TEST(SaturateInt16, TruncatesTowardZeroAndHoldsAtTheLimits) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float in;
    int16_t out;
  } cases[] = {
      {0.0f, 0},          {1.9f, 1},          {-1.9f, -1},        {32766.9f, 32766},
      {32767.0f, 32767},  {32767.5f, 32767},  {40000.0f, 32767},  {inf, 32767},
      {-32767.9f, -32767}, {-32768.0f, -32768}, {-32768.5f, -32768}, {-1e9f, -32768},
      {-inf, -32768},     {NAN, 0},
  };
  // Streaming c.in names the failing input, because one test loops over every case.
  for (const auto& c : cases) EXPECT_EQ(SaturateInt16(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace fent
