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

// In every direction the control straight ahead beats a nearer one off to
// the side, by as much as the score allows: each case sits close to the line
// where one of the score's weights (the 30 for no overlap, 2.5 per unit
// off-axis without overlap, 0.6 with it) would flip the choice.
TEST(FocusMove, StraightAheadBeatsANearerDiagonalInEveryDirection) {
  struct Candidate {
    float ahead, off;  // centre distance along the move and across it
  };
  struct Case {
    const char* what;
    Candidate first, second;
    int want;  // 1 or 2
  };
  const Case cases[] = {
      {"straight 80 vs no overlap 10 ahead 21 aside", {80, 0}, {10, 21}, 1},
      {"no overlap first, straight second", {10, -21}, {80, 0}, 2},
      {"edges touching count as no overlap", {85, 0}, {10, 20}, 1},
      {"overlapping 15 aside, 25 ahead beats straight 35", {35, 0}, {25, 15}, 2},
      {"overlapping 15 aside, 22 ahead loses to straight 30", {22, -15}, {30, 0}, 2},
      {"far straight beats near diagonal", {140, 0}, {20, 40}, 1},
  };
  const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& d : dirs) {
    for (const Case& c : cases) {
      // The focus at centre (200, 200); candidates placed along (dx, dy).
      auto place = [&](Candidate k) {
        const float cx = 200.0f + k.ahead * static_cast<float>(d[0]) + k.off * static_cast<float>(d[1]);
        const float cy = 200.0f + k.ahead * static_cast<float>(d[1]) + k.off * static_cast<float>(d[0]);
        return Box(cx - 10.0f, cy - 10.0f);
      };
      const std::vector<Control> g = {Box(190, 190), place(c.first), place(c.second)};
      EXPECT_EQ(FindFocusTarget(g, 0, d[0], d[1]), c.want)
          << c.what << " d(" << d[0] << "," << d[1] << ")";
    }
  }
}

}  // namespace
}  // namespace fent
