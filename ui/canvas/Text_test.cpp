// Text measuring and drawing: UTF-8 decoding, the pixel-size rule, alignment,
// kerning, the fallback for missing fonts, and the real interface fonts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasTestTarget.h"
#include "ui/canvas/TestFonts.h"
#include "ui/canvas/Utf8.h"

namespace fent {
namespace {

using testfonts::BuildTestFont;
using testfonts::TestFontOptions;

using canvas_testing::kBlack;
using canvas_testing::kWhite;
using canvas_testing::Target;

std::vector<uint32_t> Decode(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t pos = 0; pos < text.size();) out.push_back(NextCodePoint(text, pos));
  return out;
}

TEST(Utf8, DecodesByteByByteWithoutRejecting) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"ascii", "Ab", {0x41, 0x62}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      // 0xEF is the last lead of three: the top of the first plane decodes
      // whole and the character after it stays.
      {"U+F000", "\xEF\x80\x80", {0xF000}},
      {"fullwidth A, then a letter", "\xEF\xBC\xA1" "b", {0xFF21, 'b'}},
      {"U+FFFD, then a letter", "\xEF\xBF\xBD" "z", {0xFFFD, 'z'}},
      {"four bytes", "\xF0\x9F\x8E\xB5", {0x1F3B5}},
      {"stray continuation leads a pair", "\xA9x", {((0xA9u & 0x1F) << 6) | ('x' & 0x3F)}},
      {"cut off at the end", "\xE2", {2}},
      {"cut off after one", "a\xE2\x82", {'a', (2u << 6) | 2u}},
      {"0xFF leads four", "\xFF\xFF\xFF\xFF", {(7u << 18) | (0x3Fu << 12) | (0x3Fu << 6) | 0x3Fu}},
      {"continuation of any value", "\xC3" "A", {(3u << 6) | ('A' & 0x3F)}},
      {"embedded zero", std::string("a\0b", 3), {'a', 0, 'b'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.expected) << c.name;
  }
}

std::string TempPath(const std::string& name) { return testfonts::ScratchFolder() + "/" + name; }

// A fresh folder holding only font 2 (the hand-made test font), so that
// fonts 0 and 1 stay unloaded.
std::string FolderWithTestFontAsFont2(const TestFontOptions& options = {}) {
  const std::string folder = testfonts::ScratchFolder();
  EXPECT_TRUE(testfonts::WriteFile(folder + "/ShareTechMono-Regular.ttf", BuildTestFont(options)));
  return folder;
}

TEST(TextFallback, MissingFontsMeasureByRuleAndDrawAFaintBar) {
  Target t;
  EXPECT_FALSE(t.canvas.LoadFonts(TempPath("no-such-folder")));
  EXPECT_FLOAT_EQ(t.canvas.MeasureText(0, "", 10), 0.0f);
  EXPECT_FLOAT_EQ(t.canvas.MeasureText(0, "AB", 10), 11.0f);
  EXPECT_FLOAT_EQ(t.canvas.MeasureText(1, "\xC3\xA9", 20), 22.0f);  // per byte
  EXPECT_FLOAT_EQ(t.canvas.DrawText(0, "AB", kWhite, 0, 10, 100, 50, 1.0f), 11.0f);
  // The bar spans 0.2 to 0.8 of the size below y, at 30 % of alpha.
  const uint32_t k = static_cast<uint32_t>(0.3f * 256.0f), v = (255u * k) >> 8;
  const uint32_t faint = 0xFF000000u | (v << 16) | (v << 8) | v;
  EXPECT_EQ(t.At(100, 52), faint);
  EXPECT_EQ(t.At(110, 57), faint);
  EXPECT_EQ(t.At(100, 51), kBlack);
  EXPECT_EQ(t.At(100, 58), kBlack);
  EXPECT_EQ(t.At(111, 55), kBlack);
  // Right-aligned: the bar ends at x.
  Target r;
  EXPECT_FLOAT_EQ(r.canvas.DrawText(2, "ABCD", kWhite, 2, 10, 608, 50, 1.0f), 22.0f);
  int first, last;
  ASSERT_TRUE(r.InkColumns(first, last));
  EXPECT_EQ(first, 586);
  EXPECT_EQ(last, 607);
}

TEST(TextFallback, BrokenFontFilesLeaveTheFontUnloaded) {
  const std::vector<uint8_t> good = BuildTestFont();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"garbage", std::vector<uint8_t>(4096, 0xA5)},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("broken.ttf");
    ASSERT_TRUE(testfonts::WriteFile(path, c.bytes));
    Font font;
    EXPECT_FALSE(font.Load(path));
    EXPECT_FALSE(font.IsLoaded());
    EXPECT_EQ(font.Glyph('A', 20).width, 0);
    EXPECT_EQ(font.Kern('A', 'V', 20), 0.0f);
  }
  // A FIFO or a link to an endless device is refused without being read.
  const std::string fifo = TempPath("fifo.ttf");
  const std::string zero = TempPath("zero.ttf");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
  for (const std::string& path : {fifo, zero}) {
    Font font;
    EXPECT_FALSE(font.Load(path)) << path;
    EXPECT_FALSE(font.IsLoaded()) << path;
  }
}

TEST(TextMeasure, PixelSizeIsRoundedAndNeverBelowFour) {
  Target t;
  struct Case {
    float size;
    int px;
  } cases[] = {{3, 4}, {4, 4}, {4.4f, 4}, {4.5f, 5}, {4.6f, 5}, {10, 10}, {-7, 4},
               {1e9f, Font::kMaxPixelSize}};
  for (const Case& c : cases) EXPECT_EQ(t.canvas.TextPixelSize(c.size), c.px) << c.size;
  Target wide(1280, 720);
  EXPECT_EQ(wide.canvas.TextPixelSize(10), 15);
}

TEST(TextMeasure, WidthIsAdvancesPlusKerningInLogicalUnits) {
  TestFontOptions kerned;
  kerned.gpos = testfonts::PairGpos(1, 2, -80);
  Target t;
  ASSERT_FALSE(t.canvas.LoadFonts(FolderWithTestFontAsFont2(kerned)));
  // 600 units at 1000 per em and 20 px: 12 px a glyph; A then V moves by
  // -80 units = -1.6 px.
  EXPECT_NEAR(t.canvas.MeasureText(2, "A", 20), 12.0f, 1e-4);
  EXPECT_NEAR(t.canvas.MeasureText(2, "AV", 20), 22.4f, 1e-4);
  EXPECT_NEAR(t.canvas.MeasureText(2, "VA", 20), 24.0f, 1e-4);
  EXPECT_NEAR(t.canvas.MeasureText(2, "AVAV", 20), 48.0f - 3 * 1.6f + 1.6f, 1e-4);  // A-V twice
  // Sizes below 5 px all measure as 4 px.
  EXPECT_FLOAT_EQ(t.canvas.MeasureText(2, "AV", 3), t.canvas.MeasureText(2, "AV", 4));
  EXPECT_FLOAT_EQ(t.canvas.MeasureText(2, "AV", 4.6f), t.canvas.MeasureText(2, "AV", 5));
  EXPECT_FLOAT_EQ(t.canvas.MeasureText(2, "", 20), 0.0f);

  Target wide(1280, 720);  // scale 1.5: 15 px glyphs, width back in logical units
  ASSERT_FALSE(wide.canvas.LoadFonts(FolderWithTestFontAsFont2(kerned)));
  EXPECT_NEAR(wide.canvas.MeasureText(2, "AV", 10), (9.0f + 9.0f - 1.2f) / 1.5f, 1e-4);
}

TEST(TextMeasure, KernTableServesWhenGposGivesNothing) {
  TestFontOptions options;
  options.gpos = testfonts::PairGpos(2, 1, -50);  // only V then A
  options.kern = testfonts::PairKern(1, 2, -100);
  Target t;
  t.canvas.LoadFonts(FolderWithTestFontAsFont2(options));
  EXPECT_NEAR(t.canvas.MeasureText(2, "AV", 20), 24.0f - 2.0f, 1e-4);
  EXPECT_NEAR(t.canvas.MeasureText(2, "VA", 20), 24.0f - 1.0f, 1e-4);
}

TEST(TextDraw, GlyphsLandOnTheBaselineAndMatchTheMeasure) {
  Target t;
  t.canvas.LoadFonts(FolderWithTestFontAsFont2());
  // Ascent 800 units: at 20 px the baseline is 16 px below y. The square
  // spans x 100..500 and y 0..700 units: 2..10 px right of the pen, 14 px up.
  const float w = t.canvas.DrawText(2, "A", kWhite, 0, 20, 100, 50, 1.0f);
  EXPECT_FLOAT_EQ(w, t.canvas.MeasureText(2, "A", 20));
  EXPECT_EQ(t.At(105, 60), kWhite);
  EXPECT_EQ(t.At(101, 60), kBlack);
  EXPECT_EQ(t.At(110, 60), kBlack);
  EXPECT_EQ(t.At(105, 65), kWhite);
  EXPECT_EQ(t.At(105, 66), kBlack);  // the baseline row is below the ink
  EXPECT_EQ(t.At(105, 51), kBlack);
}

TEST(TextDraw, AlignmentPlacesTheMeasuredWidth) {
  for (int align : {0, 1, 2}) {
    Target t;
    t.canvas.LoadFonts(FolderWithTestFontAsFont2());
    const float x = align == 0 ? 32 : (align == 1 ? 320 : 608);
    const float w = t.canvas.DrawText(2, "AVA", kWhite, align, 20, x, 100, 1.0f);
    EXPECT_NEAR(w, 36.0f, 1e-4);
    const float left = x - (align == 2 ? w : align == 1 ? w * 0.5f : 0.0f);
    int first, last;
    ASSERT_TRUE(t.InkColumns(first, last));
    // Ink from 2 px after the pen to 2 px before the end of the last advance.
    EXPECT_EQ(first, static_cast<int>(left) + 2) << align;
    EXPECT_EQ(last, static_cast<int>(left + w) - 3) << align;
  }
}

TEST(TextDraw, CodePointsTheFontLacksDrawItsMissingGlyph) {
  Target t;
  t.canvas.LoadFonts(FolderWithTestFontAsFont2());
  Font& font = t.canvas.GetFont(2);
  const Glyph missing = font.Glyph(0x4E2D, 20);
  EXPECT_EQ(missing.width, font.Glyph(0x10FFFF, 20).width);
  EXPECT_GT(missing.width, 0);
  EXPECT_FLOAT_EQ(missing.advance, 12.0f);
  EXPECT_FLOAT_EQ(font.Glyph(-5, 20).advance, 12.0f);
}

TEST(TextDraw, HugeSizesAndEndlessStringsStayBounded) {
  Target t;
  t.canvas.LoadFonts(FolderWithTestFontAsFont2());
  Font& font = t.canvas.GetFont(2);
  const Glyph& big = font.Glyph('A', 1 << 30);
  EXPECT_LE(big.width, 4 * Font::kMaxPixelSize);
  t.canvas.DrawText(2, "AV", kWhite, 0, 90000, 0, 0, 1.0f);
  // Drawn at the largest pixel size: 'A' spans 51..256 px across, its top
  // 358 px above a baseline 410 px down.
  EXPECT_EQ(t.At(150, 300), kWhite);
  EXPECT_EQ(t.At(150, 40), kBlack);
  // Many distinct code points: the cache stays within its limit.
  std::string many;
  for (uint32_t cp = 0x3000; cp < 0x3000 + 20000; ++cp) {
    many += static_cast<char>(0xE0 | (cp >> 12));
    many += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    many += static_cast<char>(0x80 | (cp & 0x3F));
  }
  t.canvas.DrawText(2, many, kWhite, 2, 12, 600, 10, 1.0f);
  EXPECT_LE(font.CachedGlyphs(), Font::kMaxCachedGlyphs);
}

// ---- The real interface fonts (skipped when they have not been installed).

class RealFonts : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = testfonts::RealFontFolder();
    if (folder_.empty()) GTEST_SKIP() << "interface fonts not installed (run scripts/fonts.sh)";
    ASSERT_TRUE(t_.canvas.LoadFonts(folder_));
  }
  std::string folder_;
  Target t_;
};

TEST_F(RealFonts, AllThreeLoadAndDrawInk) {
  for (int font = 0; font < 3; ++font) {
    Target t;
    ASSERT_TRUE(t.canvas.LoadFonts(folder_));
    const float w = t.canvas.DrawText(font, "FENTROLA 120.0 BPM", kWhite, 0, 16, 10, 10, 1.0f);
    EXPECT_FLOAT_EQ(w, t.canvas.MeasureText(font, "FENTROLA 120.0 BPM", 16));
    int first, last;
    ASSERT_TRUE(t.InkColumns(first, last));
    EXPECT_GE(first, 10);
    EXPECT_LE(last, static_cast<int>(10 + w) + 1);
    EXPECT_GT(last - first, w * 0.8f);
  }
}

TEST_F(RealFonts, MonospacedDigitsShareOneAdvance) {
  const float one = t_.canvas.MeasureText(2, "1", 14);
  EXPECT_GT(one, 0.0f);
  EXPECT_FLOAT_EQ(t_.canvas.MeasureText(2, "0123456789", 14), 10 * one);
  EXPECT_FLOAT_EQ(t_.canvas.MeasureText(2, "WWWW", 14), t_.canvas.MeasureText(2, "iiii", 14));
}

TEST_F(RealFonts, MeasureIsTheSumOfAdvancesAndKerning) {
  Font& font = t_.canvas.GetFont(0);
  const int px = t_.canvas.TextPixelSize(20);
  // Some pair of capitals is kerned in a proportional display face.
  const std::string caps = "AVTWYLOPF";
  int kerned = 0;
  for (char a : caps)
    for (char b : caps) {
      const std::string pair = {a, b};
      const float expected = font.Glyph(a, px).advance + font.Kern(a, b, px) + font.Glyph(b, px).advance;
      EXPECT_FLOAT_EQ(t_.canvas.MeasureText(0, pair, 20), expected) << pair;
      if (font.Kern(a, b, px) != 0.0f) ++kerned;
    }
  EXPECT_GT(kerned, 0);
}

TEST_F(RealFonts, RightAndCentreAlignmentHoldForAnyContent) {
  for (const char* text : {"SYS", "WAVEFORM 12", "\xC3\x89LAN"}) {
    Target t;
    ASSERT_TRUE(t.canvas.LoadFonts(folder_));
    const float w = t.canvas.DrawText(1, text, kWhite, 2, 18, 608, 100, 1.0f);
    int first, last;
    ASSERT_TRUE(t.InkColumns(first, last));
    EXPECT_LE(last, 609) << text;
    EXPECT_GE(first, static_cast<int>(608 - w) - 1) << text;

    Target c;
    ASSERT_TRUE(c.canvas.LoadFonts(folder_));
    c.canvas.DrawText(1, text, kWhite, 1, 18, 320, 100, 1.0f);
    ASSERT_TRUE(c.InkColumns(first, last));
    EXPECT_NEAR((first + last + 1) * 0.5f, 320.0f, 3.0f) << text;
  }
}

// Damaged copies of a real font: each either refuses to load or draws
// without reading outside the file (the sanitizer build checks the latter).
TEST_F(RealFonts, DamagedCopiesNeverCrash) {
  const std::vector<uint8_t> original = testfonts::ReadFile(folder_ + "/ChakraPetch-Medium.ttf");
  ASSERT_GT(original.size(), 1000u);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const std::string path = TempPath("damaged.ttf");
  int loaded = 0;
  for (int round = 0; round < 120; ++round) {
    std::vector<uint8_t> bytes = original;
    if (round % 3 == 0) {
      bytes.resize(next() % bytes.size());
    } else {
      const int flips = 1 + static_cast<int>(next() % 24);
      // Damage the tables' headers and directory more often than the outlines.
      const size_t span = (round % 3 == 1) ? std::min<size_t>(bytes.size(), 4096) : bytes.size();
      for (int f = 0; f < flips; ++f) bytes[next() % span] = static_cast<uint8_t>(next() >> 24);
    }
    ASSERT_TRUE(testfonts::WriteFile(path, bytes));
    Font font;
    if (!font.Load(path)) continue;
    ++loaded;
    for (int px : {9, 31}) {
      for (int cp : {int{'A'}, int{'V'}, int{'g'}, int{'0'}, int{'%'}, 0xC9, 0x20AC, 0x4E2D}) {
        const Glyph& g = font.Glyph(cp, px);
        EXPECT_EQ(g.bitmap.size(), static_cast<size_t>(g.width) * g.height);
        font.Kern(cp, 'A', px);
      }
    }
  }
  EXPECT_GT(loaded, 0);  // some damage (in unread bytes) is harmless
}

}  // namespace
}  // namespace fent
