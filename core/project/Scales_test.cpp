#include "core/project/Scales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace fent {
namespace {

enum { kChromatic = 0, kMajor = 1, kMinorPenta = 11, kOctavesFifth = 19 };

TEST(Scales, QuantizeCases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int root, scale;
    float x, want;
  } cases[] = {
      {0, kChromatic, 60.5f, 61.0f},  // halves up
      {0, kChromatic, 60.49f, 60.0f},
      {5, kChromatic, -0.5f, 0.0f},
      {0, kMajor, 61.0f, 60.0f},   // C# equally near C and D: the lower
      {0, kMajor, 61.3f, 62.0f},   // rounds to 61, D is nearer
      {0, kMajor, 60.6f, 60.0f},   // rounds to 61, C is nearer
      {0, kMajor, 64.0f, 64.0f},   // in the scale
      {2, kMajor, 60.0f, 59.0f},   // D major: C -> B (tie, lower wins)
      {14, kMajor, 60.0f, 59.0f},  // root taken mod 12
      {-10, kMajor, 60.0f, 59.0f},
      {0, kOctavesFifth, 63.0f, 60.0f},  // d = 3 below
      {0, kOctavesFifth, 65.0f, 67.0f},  // d = 2 above
      {0, kMinorPenta, 61.0f, 60.0f},
      {0, 25, 63.0f, 60.0f},        // index above 19 uses row 19
      {0, -1, 60.4f, 60.0f},        // -1 uses row 0 (chromatic)
      {0, kMajor, -11.0f, -12.0f},  // negative pitches: C#-2 -> C-2 (tie)
      {0, kMajor, nan, 0.0f},
      {0, kMajor, std::numeric_limits<float>::infinity(), 1.0e6f},
  };
  for (const auto& c : cases) {
    const float got = QuantizeToScale(c.root, c.scale, c.x);
    EXPECT_EQ(got, c.want) << "root " << c.root << " scale " << c.scale << " x " << c.x;
    EXPECT_EQ(got, std::floor(got)) << "always a whole number";
  }
}

TEST(Scales, NamesMasksAndClamping) {
  EXPECT_STREQ(ScaleName(0), "CHROMATIC");
  EXPECT_STREQ(ScaleName(19), "OCTAVES + 5TH");
  EXPECT_STREQ(ScaleName(25), "OCTAVES + 5TH");
  EXPECT_STREQ(ScaleName(-1), "CHROMATIC");
  EXPECT_EQ(ScaleMask(1), 0xAB5);
  EXPECT_EQ(ScaleMask(14), 0xB6D);
  EXPECT_EQ(ScaleMask(99), 0x081);
  for (int i = 0; i < kScaleCount; ++i) {
    EXPECT_EQ(ScaleMask(i), ScaleMaskFromText(ScaleAt(i).semitones)) << i;
    EXPECT_EQ(ScaleMask(i) & 1, 1) << "every scale holds its root";
  }
  EXPECT_EQ(ScaleMaskFromText(""), 0);
  EXPECT_EQ(ScaleMaskFromText("0 12 19"), 0x081);  // octave folds onto the root
}

TEST(Scales, SnapNoteHoldsToMidiRange) {
  EXPECT_EQ(SnapNoteToScale(0, kMajor, 61), 60);
  EXPECT_EQ(SnapNoteToScale(0, kMajor, 127), 127);         // G9 is in C major
  EXPECT_EQ(SnapNoteToScale(1, kOctavesFifth, 127), 127);  // 128 (G#9) is held to 127
  EXPECT_EQ(SnapNoteToScale(1, kOctavesFifth, 0), 1);
  EXPECT_EQ(SnapNoteToScale(11, kOctavesFifth, 0), 0);  // -1 is held to 0
}

}  // namespace
}  // namespace fent
