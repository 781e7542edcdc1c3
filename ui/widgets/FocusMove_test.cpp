#include "ui/widgets/FocusMove.h"

#include <gtest/gtest.h>

namespace fent {
namespace {

Control Box(float x, float y, float w = 20, float h = 20) {
  Control c;
  c.x = x;
  c.y = y;
  c.w = w;
  c.h = h;
  return c;
}

// A 3 x 3 grid of 20-unit boxes 30 units apart, index = row * 3 + column.
std::vector<Control> Grid() {
  std::vector<Control> g;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) g.push_back(Box(10.0f + 30.0f * c, 10.0f + 30.0f * r));
  return g;
}

TEST(FocusMove, MovesToNeighbourInEachDirectionOnAGrid) {
  const auto g = Grid();
  struct Case { int from, dx, dy, want; };
  const Case cases[] = {
      {4, 1, 0, 5}, {4, -1, 0, 3}, {4, 0, 1, 7}, {4, 0, -1, 1},
      {0, -1, 0, -1}, {0, 0, -1, -1}, {8, 1, 0, -1}, {8, 0, 1, -1},  // edges: nothing ahead
      {2, 0, 1, 5}, {6, 1, 0, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindFocusTarget(g, c.from, c.dx, c.dy), c.want)
        << "from " << c.from << " d(" << c.dx << "," << c.dy << ")";
}

TEST(FocusMove, PrefersAnOverlappingControlOverANearerDiagonalOne) {
  // From a wide bar, DOWN: a control straight below but 60 away beats one
  // that is 40 away but does not overlap horizontally.
  std::vector<Control> g = {Box(100, 10, 40, 20), Box(200, 50, 20, 20), Box(110, 70, 20, 20)};
  EXPECT_EQ(FindFocusTarget(g, 0, 0, 1), 2);
}

TEST(FocusMove, IgnoresControlsLessThanThreeUnitsAhead) {
  std::vector<Control> g = {Box(10, 10), Box(12, 10)};  // centres 2 apart
  EXPECT_EQ(FindFocusTarget(g, 0, 1, 0), -1);
}

TEST(FocusMove, EqualScoresKeepTheEarlierControl) {
  // Two controls mirrored above and below the row axis score the same.
  std::vector<Control> g = {Box(10, 50), Box(60, 40), Box(60, 60)};
  EXPECT_EQ(FindFocusTarget(g, 0, 1, 0), 1);
}

}  // namespace
}  // namespace fent
