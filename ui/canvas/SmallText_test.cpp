// Small text: how much partial coverage is raised at the smallest sizes, which
// glyphs count as flat marks, and, with the real interface fonts, that a
// dash at the handheld's label sizes lands on the pixel rows in full colour.
#include <gtest/gtest.h>

#include <string>

#include "ui/canvas/Canvas.h"
#include "ui/canvas/SmallText.h"
#include "ui/canvas/TestFonts.h"

namespace fent {
namespace {

TEST(SmallText, CoverageIsRaisedOnlyAtTheSmallestSizes) {
  const struct {
    int coverage, px, expected;
  } cases[] = {
      {0, 7, 0},       // no ink stays no ink: a glyph's footprint never grows
      {26, 8, 35},     // a faint edge stays faint
      {100, 8, 135},   // a thin stem gains about a third
      {162, 9, 219},   // the thinnest digit stroke at 8 px now reads at 3:1 in dim text
      {189, 9, 255},   // from about three quarters it shows in full colour
      {255, 9, 255},
      {100, 10, 100},  // larger text is drawn as the outline gives it
      {162, 16, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrengthenedCoverage(static_cast<uint8_t>(c.coverage), c.px), c.expected)
        << c.coverage << " at " << c.px << " px";
  }
}

TEST(SmallText, FlatMarksAreAtMostAThirdOfTheEmTall) {
  const struct {
    int height, px;
    bool flat;
  } cases[] = {
      {2, 8, true},  {2, 6, true},   {3, 9, true},  {4, 12, true},
      {3, 8, false}, {6, 8, false},  {0, 8, false},  // a space has no ink at all
      {5, 12, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsFlatMark(c.height, c.px), c.flat) << c.height << " of " << c.px;
}

TEST(SmallText, DashesOfTheInterfaceFontsReachFullColourAtLabelSizes) {
  const std::string folder = testfonts::RealFontFolder();
  if (folder.empty()) GTEST_SKIP() << "interface fonts not installed (run scripts/fonts.sh)";
  Canvas canvas;
  ASSERT_TRUE(canvas.LoadFonts(folder));
  for (int font = 0; font < 3; ++font) {
    for (int px = 7; px <= kFlatMarkMaxPixels; ++px) {
      const Glyph& dash = canvas.GetFont(font).Glyph('-', px);
      ASSERT_TRUE(IsFlatMark(dash.height, px)) << font << " at " << px;
      // Across two rows a dash peaks near half coverage and reads as a grey
      // smear; on its row it holds at least seven tenths.
      EXPECT_GE(PeakCoverage(dash.bitmap), 178) << font << " at " << px;
    }
  }
}

}  // namespace
}  // namespace fent
