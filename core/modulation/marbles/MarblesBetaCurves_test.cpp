// The distribution curves the program reads were written by the generator
// from the formulas: a changed constant or formula without a new generator
// run fails here.
#include <gtest/gtest.h>

#include "core/modulation/marbles/MarblesBetaCurves.h"

namespace fent {
namespace {

TEST(MarblesBetaCurves, WrittenCurvesMatchTheFormulas) {
  const struct {
    int row;
    int column;
  } cases[] = {{0, 0}, {1, 2}, {2, 5}, {3, 8}, {4, 3}, {4, 6}};
  float curve[kMarblesCurveSize];
  for (const auto& c : cases) {
    ComputeMarblesCurve(c.row, c.column, curve);
    for (int i = 0; i < kMarblesCurveSize; ++i) {
      ASSERT_NEAR(kMarblesDistributionData[c.row][c.column][i], curve[i], 1e-6f)
          << "row " << c.row << " column " << c.column << " point " << i;
    }
  }
}

// Fixed points of the quantile: the ends, the median of a symmetric
// distribution, and the uniform distribution's identity.
TEST(MarblesBetaCurves, QuantileTable) {
  const struct {
    double a, b, p, x;
  } cases[] = {
      {2.0, 2.0, 0.0, 0.0},  {2.0, 2.0, 1.0, 1.0}, {2.0, 2.0, 0.5, 0.5},
      {16.0, 16.0, 0.5, 0.5}, {1.0, 1.0, 0.3, 0.3}, {1.0, 1.0, 0.9, 0.9},
  };
  for (const auto& c : cases) EXPECT_NEAR(BetaQuantile(c.a, c.b, c.p), c.x, 1e-9) << c.a << " " << c.p;
}

}  // namespace
}  // namespace fent
