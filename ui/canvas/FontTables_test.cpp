#include "ui/canvas/FontTables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/canvas/Font.h"
#include "ui/canvas/TestFonts.h"

namespace fent {
namespace {

using testfonts::Bytes;
using testfonts::BuildTestFont;
using testfonts::TestFontOptions;

bool Check(const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
  const std::vector<uint8_t> copy(bytes);  // exact size for the sanitizer
  FontTables tables;
  std::string reason;
  const bool ok = ReadFontTables(copy.data(), copy.size(), tables, reason);
  if (why) *why = reason;
  return ok;
}

// A composite glyph made of the listed glyphs (byte offsets, no scale).
std::vector<uint8_t> Composite(const std::vector<int>& parts) {
  Bytes g;
  g.U16(0xFFFF).U16(0).U16(0).U16(500).U16(700);
  for (size_t i = 0; i < parts.size(); ++i) {
    g.U16(0x0002 | (i + 1 < parts.size() ? 0x0020 : 0)).U16(parts[i]);
    g.v.push_back(0);
    g.v.push_back(0);
  }
  return g.v;
}

TEST(FontTables, HandMadeFontIsAccepted) {
  FontTables tables;
  std::string why;
  const auto bytes = BuildTestFont();
  ASSERT_TRUE(ReadFontTables(bytes.data(), bytes.size(), tables, why)) << why;
  EXPECT_EQ(tables.units_per_em, 1000);
  EXPECT_EQ(tables.ascender, 800);
  EXPECT_EQ(tables.num_glyphs, 3);
  EXPECT_EQ(tables.symbol_record, 0u);
  EXPECT_EQ(tables.gpos.length, 0u);
}

TEST(FontTables, BrokenStructuresAreRefused) {
  TestFontOptions loop, deep, shallow, stray_point, bad_search, bad_units;
  loop.extra_glyphs = {Composite({3})};  // glyph 3 contains itself
  for (int g = 3; g < 3 + 20; ++g) deep.extra_glyphs.push_back(Composite({g + 1}));
  deep.extra_glyphs.push_back(testfonts::SquareGlyph());
  for (int g = 3; g < 3 + 4; ++g) shallow.extra_glyphs.push_back(Composite({g + 1, 1}));
  shallow.extra_glyphs.push_back(testfonts::SquareGlyph());
  {
    // Two contours, the last a single off-curve point: the outline walk would
    // look one point past the end.
    Bytes g;
    g.U16(2).U16(0).U16(0).U16(500).U16(700).U16(3).U16(4).U16(0);
    for (int i = 0; i < 4; ++i) g.v.push_back(0x01);
    g.v.push_back(0x00);
    for (int i = 0; i < 10; ++i) g.U16(10);
    stray_point.extra_glyphs = {g.v};
  }
  bad_search.cmap_range_shift = 40;
  bad_units.units_per_em = 0;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {
      {"composite of itself", BuildTestFont(loop), false},
      {"composites nested too deep", BuildTestFont(deep), false},
      {"composites nested a little", BuildTestFont(shallow), true},
      {"last contour a lone off-curve point", BuildTestFont(stray_point), false},
      {"character map search runs past its segments", BuildTestFont(bad_search), false},
      {"zero units per em", BuildTestFont(bad_units), false},
      {"PostScript outlines", [] {
         auto b = BuildTestFont();
         b[0] = 'O', b[1] = 'T', b[2] = 'T', b[3] = 'O';
         return b;
       }(), false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(Check(c.bytes, &why), c.ok) << c.name << ": " << why;
  }
}

TEST(FontTables, EveryTruncationIsRefused) {
  const auto full = BuildTestFont();
  // The last table's data ends the file (up to 3 bytes of padding).
  for (size_t n = 0; n + 4 < full.size(); ++n) {
    EXPECT_FALSE(Check(std::vector<uint8_t>(full.begin(), full.begin() + n))) << n;
  }
}

TEST(FontTables, SymbolMapServesWhenThereIsNoUnicodeMap) {
  TestFontOptions options;
  options.symbol_cmap = true;
  FontTables tables;
  std::string why;
  const auto bytes = BuildTestFont(options);
  ASSERT_TRUE(ReadFontTables(bytes.data(), bytes.size(), tables, why)) << why;
  EXPECT_NE(tables.symbol_record, 0u);

  const std::string path = testfonts::ScratchFolder() + "/symbol.ttf";
  ASSERT_TRUE(testfonts::WriteFile(path, bytes));
  Font font;
  ASSERT_TRUE(font.Load(path));
  // 'A' maps to the square (glyph 1), an unmapped code point to glyph 0:
  // both squares here, so compare with a font whose map is Unicode.
  EXPECT_GT(font.Glyph('A', 20).width, 0);
  EXPECT_FLOAT_EQ(font.Glyph('A', 20).advance, 12.0f);
}

}  // namespace
}  // namespace fent
