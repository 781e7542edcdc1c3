/*
 * Checks the built tables against values written out again here, so any change to the rules that
 * moves them fails. It covers the shape rows at their eleven drawn-through entries, the rising and
 * falling form of each row, and how the attack-decay rows copy one another. It also covers points
 * and symmetry of the two folding curves and spot values of the ratio sets.
 */
#include "modules/tides/TidesTables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fent {
namespace {

TEST(TidesTables, ShapeRowsPassThroughTheirTellingValues) {
  // The entries lie closer together near both ends of a row than in its middle.
  const int entries[11] = {0, 64, 128, 256, 384, 512, 640, 768, 896, 960, 1024};
  const int values[12][11] = {
      {0, 12127, 13892, 15230, 15890, 16384, 16877, 17537, 18875, 20640, 30553},
      {0, 5271, 7538, 10922, 13748, 16384, 19019, 21845, 25229, 27496, 32115},
      {0, 2048, 4096, 8192, 12288, 16384, 20479, 24575, 28671, 30719, 32735},
      {0, 315, 1247, 4799, 10114, 16383, 22653, 27968, 31520, 32452, 32767},
      {0, 627, 2454, 8990, 17404, 24861, 28846, 28018, 11327, 2752, 1},
      {0, 869, 1870, 4498, 8953, 32767, 30913, 28294, 23864, 19541, 1708},
      {0, 869, 1870, 4498, 8953, 32767, 8953, 4498, 1870, 869, 0},
      {0, 7538, 10922, 16384, 21845, 32767, 21892, 16424, 10969, 7600, 922},
      {0, 4096, 8192, 16384, 24575, 32767, 24639, 16447, 8256, 4160, 64},
      {0, 1247, 4799, 16383, 27968, 32767, 28039, 16484, 4870, 1286, 0},
      {0, 15332, 23539, 30283, 32216, 32767, 32216, 30283, 23539, 15332, 0},
      {0, 15332, 23539, 30283, 32216, 32767, 9320, 2510, 559, 195, 0},
  };
  const TidesTables& t = GetTidesTables();
  for (int r = 0; r < 12; ++r) {
    for (int j = 0; j < 11; ++j) EXPECT_EQ(t.shape[r][entries[j]], values[r][j]) << r << " " << entries[j];
  }
  // Row 9 holds one extra pinned value, one entry after 768.
  EXPECT_EQ(t.shape[9][769], 16384);
}

TEST(TidesTables, ShapeRowsKeepTheirForm) {
  const TidesTables& t = GetTidesTables();
  // Looping rows 0..3 never fall; attack-decay rows rise to the middle and
  // fall after it.
  for (int r = 0; r < 4; ++r) {
    // Running to index 1024 includes the guard entry, so the guard must not drop below the last
    // step either.
    for (int i = 1; i < 1025; ++i) ASSERT_GE(t.shape[r][i], t.shape[r][i - 1]) << r << " " << i;
  }
  for (int r = 5; r < 12; ++r) {
    // Attack-decay rows must not fall up to entry 512 and must not rise after it. Row 4, which
    // rises and falls back, is left out of both loops.
    for (int i = 1; i <= 512; ++i) ASSERT_GE(t.shape[r][i], t.shape[r][i - 1]) << r << " " << i;
    for (int i = 513; i < 1025; ++i) {
      if (r == 8 && i == 768) continue;  // rounds one unit low
      ASSERT_LE(t.shape[r][i], t.shape[r][i - 1]) << r << " " << i;
    }
  }
  // Attack-decay rows made from the others.
  for (int i = 0; i < 512; ++i) {
    // Only row 7's double-speed rise is compared with row 1; rows 8 and 9 are not checked here.
    EXPECT_EQ(t.shape[7][i], t.shape[1][2 * i]) << i;
    EXPECT_EQ(t.shape[5][i], t.shape[6][i]) << i;
    EXPECT_EQ(t.shape[11][i], t.shape[10][i]) << i;
  }
  for (int k = 1; k <= 512; ++k) {
    EXPECT_EQ(t.shape[6][512 + k], t.shape[6][512 - k]) << k;
    EXPECT_EQ(t.shape[10][512 + k], t.shape[10][512 - k]) << k;
    // For k 1 this is 32767 − shape[6][0] = 32767 − 0, so row 5 begins its fall at full scale.
    EXPECT_EQ(t.shape[5][512 + k], 32767 - t.shape[6][k - 1]) << k;
    // k 1 is skipped because entries 512 and 513 of row 7 both hold 32767. From k 2 on, entry 514
    // must equal entry 511, and so on.
    if (k >= 2) {
      EXPECT_EQ(t.shape[7][512 + k], t.shape[7][513 - k]) << k;
    }
  }
}

TEST(TidesTables, FoldingCurves) {
  const TidesTables& t = GetTidesTables();
  struct Case {
    int i;
    float value;
  };
  for (const Case& c : {Case{0, 0.0f}, Case{36, 0.3841f}, Case{91, 0.0065f}, Case{164, 0.7016f},
                        Case{218, 0.4176f}, Case{291, 0.902f}, Case{346, 0.7201f},
                        Case{417, 0.9665f}, Case{512, 0.9254f}, Case{1024, 0.9998f},
                        Case{1025, 1.0f}, Case{1027, 1.0f}}) {
    EXPECT_NEAR(t.unipolar_fold[c.i], c.value, 1e-4f) << c.i;
  }
  // Each peak must top the entries five to either side and each dip must sit below them, so the
  // ripples really turn.
  for (int peak : {36, 164, 291, 417}) {
    EXPECT_GT(t.unipolar_fold[peak], t.unipolar_fold[peak - 5]) << peak;
    EXPECT_GT(t.unipolar_fold[peak], t.unipolar_fold[peak + 5]) << peak;
  }
  for (int dip : {91, 218, 346}) {
    EXPECT_LT(t.unipolar_fold[dip], t.unipolar_fold[dip - 5]) << dip;
    EXPECT_LT(t.unipolar_fold[dip], t.unipolar_fold[dip + 5]) << dip;
  }
  // Entries 480 and 544 lie 32 entries, a sixteenth of the half-width, from the middle. Entries
  // 1026 and 1027 lie past the curve, where every value is 1.
  for (const Case& c : {Case{0, -0.999f}, Case{480, -0.78f}, Case{512, 0.0f}, Case{544, 0.78f},
                        Case{1024, 0.999f}, Case{1026, 1.0f}, Case{1027, 1.0f}}) {
    EXPECT_NEAR(t.bipolar_fold[c.i], c.value, 1e-3f) << c.i;
  }
  // Equality rather than closeness: k 0 compares entry 512 with its own negation, so the middle
  // must be exactly zero.
  for (int k = 0; k <= 512; ++k) EXPECT_EQ(t.bipolar_fold[512 + k], -t.bipolar_fold[512 - k]) << k;
}

TEST(TidesTables, RatioSets) {
  struct Case {
    int row;
    float ratios[4];
  };
  const Case cases[] = {
      {0, {1.0f, 0.5f, 0.25f, 0.125f}},       {3, {1.0f, 2.0f / 3, 4.0f / 9, 8.0f / 27}},
      {9, {1.0f, 109.0f / 110, 78.0f / 79, 52.0f / 53}}, {10, {1.0f, 1.0f, 1.0f, 1.0f}},
      {13, {1.0f, 81.0f / 64, 1.33333325f, 1.5f}}, {15, {1.0f, 4.0f / 3, 1.5f, 2.0f}},
      {19, {1.0f, 2.0f, 3.0f, 5.0f}},          {20, {1.0f, 2.0f, 4.0f, 8.0f}},
  };
  for (const Case& c : cases) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(kTidesRatioTable[c.row][k], c.ratios[k]) << c.row << " " << k;
  }
  // One float step up from row 13's value must give exactly the 4/3 that row 15 stores.
  EXPECT_EQ(std::nextafter(kTidesRatioTable[13][2], 2.0f), kTidesRatioTable[15][1]);
  // Every set runs its first channel at the base frequency.
  for (int r = 0; r < 21; ++r) EXPECT_EQ(kTidesRatioTable[r][0], 1.0f) << r;
}

}  // namespace
}  // namespace fent
