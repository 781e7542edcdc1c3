/*
 * Tests the shape picker's order and names with and without a plug-in. The expected order is table
 * shapes and image bands first, then plug-in outputs capped at eight, then the four stick codes,
 * with any current code the list lacks appended last.
 */
#include "ui/widgets/LfoShapes.h"

#include <gtest/gtest.h>

#include <string>

namespace fent {
namespace {

// Fake output names; the null second entry checks that an unnamed output reads as an empty string.
ModOutputNames Plugin(int count) {
  static const char* const kNames[8] = {"ALPHA", nullptr, "GAMMA", "D", "E", "F", "G", "H"};
  ModOutputNames o;
  o.count = count;
  for (int i = 0; i < 8; ++i) o.names[i] = kNames[i];
  return o;
}

TEST(LfoShapeList, WithoutAPluginOffersTwentyFiveCodesEndingInTheSticks) {
  const auto list = LfoShapeList(0, ModOutputNames{});
  const std::vector<int> want = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 16, 17,
                                 18, 19, 20, 21, 22, 23, 24, 25, 12, 13, 14, 15};
  EXPECT_EQ(list, want);
}

TEST(LfoShapeList, PluginOutputsGoBeforeTheSticksAtMostEight) {
  auto three = LfoShapeList(0, Plugin(3));
  // 21 base codes, 3 outputs and 4 sticks make 28. The slice from index 20 starts at the last
  // image band, 25.
  ASSERT_EQ(three.size(), 28u);
  EXPECT_EQ(std::vector<int>(three.begin() + 20, three.end()),
            (std::vector<int>{25, 26, 27, 28, 12, 13, 14, 15}));
  ModOutputNames twelve = Plugin(8);
  twelve.count = 12;
  auto many = LfoShapeList(0, twelve);
  // A count of 12 is clamped to 8, giving 21+8+4 = 33 entries with the last output, 33, at index
  // 28 and the first stick right after it.
  ASSERT_EQ(many.size(), 33u);
  EXPECT_EQ(many[28], 33);
  EXPECT_EQ(many[29], 12);
}

TEST(LfoShapeList, KeepsAPresentSourceThatIsNotOffered) {
  // Code 11 is never offered, so it is appended and the 25 entries become 26.
  auto own_lane = LfoShapeList(11, ModOutputNames{});
  ASSERT_EQ(own_lane.size(), 26u);
  EXPECT_EQ(own_lane.back(), 11);
  auto orphan = LfoShapeList(30, ModOutputNames{});
  EXPECT_EQ(orphan.back(), 30);
  EXPECT_STREQ(LfoShapeName(30, ModOutputNames{}), "MOD 5");
}

TEST(LfoShapeName, TableNamesPluginNamesAndUnknownCodes) {
  EXPECT_STREQ(LfoShapeName(0, ModOutputNames{}), "SINE");
  EXPECT_STREQ(LfoShapeName(5, ModOutputNames{}), "S&H");
  EXPECT_STREQ(LfoShapeName(16, ModOutputNames{}), "IMAGE01");
  EXPECT_STREQ(LfoShapeName(25, ModOutputNames{}), "IMAGE10");
  EXPECT_STREQ(LfoShapeName(15, ModOutputNames{}), "JOY RY");
  EXPECT_STREQ(LfoShapeName(40, ModOutputNames{}), "?");
  EXPECT_STREQ(LfoShapeName(26, Plugin(3)), "ALPHA");
  EXPECT_STREQ(LfoShapeName(27, Plugin(3)), "");  // the plug-in gave no name
  EXPECT_STREQ(LfoShapeName(29, Plugin(3)), "MOD 4");  // beyond its outputs
}

}  // namespace
}  // namespace fent
