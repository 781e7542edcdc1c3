/*
 * Tests for the rack page's twelve tiles and for module icons: where the tiles lie, how moving the
 * focus carries the rack tile with it, which icon kind ModuleIconKind picks for a track and module
 * id, and how DrawModuleIcon gives way to a module that draws its own icon.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/canvas/Canvas.h"
#include "ui/pages/ModuleIcon.h"
#include "ui/pages/PageTestFixture.h"

namespace fent {
namespace {

using pagetest::AllShapes;

class RackPageTest : public ::testing::Test, public pagetest::PageFixture {};

TEST_F(RackPageTest, TwelveTilesInTwoRowsAndTheFocusFollowsTheRackTile) {
  // The rack tile is set before Layout so the page's focus can be checked against it below.
  app->rack_tile = 8;
  const std::vector<Control> tiles = Layout(kRack);
  ASSERT_EQ(tiles.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(tiles[k].type, kCtlRackTile);
    EXPECT_EQ(tiles[k].index, k);
    // Tiles sit six to a row, 65.5 apart from x 8; tile 9 is in column 3, so its x is 8 + 196.5 =
    // 204.5.
    EXPECT_FLOAT_EQ(tiles[k].x, 8.0f + 65.5f * (k % 6));
    // The second row starts 130 below the first: the 124 tall tiles plus a 6 gap.
    EXPECT_FLOAT_EQ(tiles[k].y, k < 6 ? 34.0f : 164.0f);
    EXPECT_FLOAT_EQ(tiles[k].w, 61.0f);
    EXPECT_FLOAT_EQ(tiles[k].h, 124.0f);
  }
  // The page's focus starts on the rack tile, here tile 8.
  EXPECT_EQ(app->focus[kRack], 8);
  // Moving the focus makes the focused tile the rack tile.
  app->Button(kRight, true);
  app->Button(kRight, false);
  EXPECT_EQ(app->rack_tile, 9);
  // From tile 9, Up lands one row of six back, on tile 3, and the rack tile follows.
  app->Button(kUp, true);
  app->Button(kUp, false);
  EXPECT_EQ(app->rack_tile, 3);
}

TEST(ModuleIconTest, KindsByModuleId) {
  struct Case {
    int track;
    const char* id;
    int kind;
  } cases[] = {
      {0, "plaits", 0}, {1, "braids", 1},  {2, "rings", 2},   {3, "elements", 3},
      {4, "tides", 4},  {5, "warps", 5},   {6, "peaks", 6},   {7, "stages", 7},
      {8, "sampler", 8}, {9, "brelvane", 12}, {9, "someplugin", 0}, {9, nullptr, 0},
      {10, "braids", 10}, {11, nullptr, 11},
  };
  for (const Case& c : cases) EXPECT_EQ(ModuleIconKind(c.track, c.id), c.kind) << c.track;
}

// A module that draws its own icon (here: nothing at all).
class OwnIconModule : public pagetest::ShapeModule {
 public:
  explicit OwnIconModule(pagetest::ModuleShape* s) : ShapeModule(s) {}
  // It records the time the painter reports and returns true, which DrawModuleIcon takes as the
  // icon already drawn.
  bool DrawIcon(Painter& painter, unsigned, float, float, float) override {
    asked_time = painter.Time();
    return true;
  }
  // Starts at -1 so a DrawIcon that was never called fails the time check.
  float asked_time = -1.0f;
};

TEST(ModuleIconTest, AModuleThatDrawsItsOwnIconGetsNoPictogram) {
  // An opaque black target, so any pixel the icon touches stands out.
  std::vector<uint32_t> pixels(640 * 480, 0xFF000000u);
  Canvas canvas;
  canvas.SetTarget(pixels.data(), 640, 480, 640);
  OwnIconModule own(&AllShapes().synth);
  DrawModuleIcon(canvas, &own, 0, 0xFFFFFFFFu, 100, 100, 40, 2.5f);
  EXPECT_FLOAT_EQ(own.asked_time, 2.5f);
  // With the module drawing nothing itself, no pictogram may be added over it.
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return p == 0xFF000000u; }));

  pagetest::ShapeModule plain(&AllShapes().synth);
  DrawModuleIcon(canvas, &plain, 0, 0xFFFFFFFFu, 100, 100, 40, 2.5f);
  // Without an override the default pictogram is drawn and changes more than 50 pixels.
  EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0xFF000000u; }), 50);
}

}  // namespace
}  // namespace fent
