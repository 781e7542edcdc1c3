// Names in fixed fields and on file lines: cuts between UTF-8 characters,
// broken bytes, and control characters shown by name.
#include <gtest/gtest.h>

#include <string>

#include "core/text/NameText.h"

namespace fent {
namespace {

TEST(NameText, CutsFallBetweenCharacters) {
  const struct {
    const char* what;
    std::string text;
    size_t max;
    size_t cut;
  } cases[] = {
      {"fits", "abc", 3, 3},
      {"plain letters", "abcdef", 4, 4},
      // "Café français très " is 22 bytes; the "é" of "été" takes 23 and 24.
      {"inside a two-byte character", "Caf\xC3\xA9 fran\xC3\xA7" "ais tr\xC3\xA8s \xC3\xA9t\xC3\xA9", 23, 22},
      {"after a two-byte character", "ab\xC3\xA9", 4, 4},
      {"inside a three-byte character", "ab\xE2\x82\xAC", 3, 2},
      {"inside a three-byte character, later", "ab\xE2\x82\xAC", 4, 2},
      {"inside a four-byte character", "a\xF0\x9F\x8E\xB5", 4, 1},
      {"after a four-byte character", "a\xF0\x9F\x8E\xB5z", 5, 5},
      // Bytes that form no character are cut where they fall.
      {"a lone continuation byte", "ab\x80\x80\x80\x80", 4, 4},
      {"a lead byte without its continuation", "ab\xC3zz", 3, 2},
      {"an overlong form", "ab\xC0\xAF", 3, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8CutLength(c.text, c.max), c.cut) << c.what;
  }
}

TEST(NameText, HalfACharacterAtTheEndIsTheMarkOfACut) {
  const struct {
    std::string text;
    size_t whole;
  } cases[] = {
      {"tr\xC3\xA8s ", 6},
      {"tr\xC3\xA8s \xC3", 6},
      {"\xE2\x82", 0},
      {"x\xF0\x9F\x8E", 1},
      {"caf\xE9.wav", 8},  // another encoding's byte inside a name stays
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8WholeLength(c.text), c.whole) << c.text;
}

TEST(NameText, BrokenBytesGoAndControlCharactersAreShownByName) {
  EXPECT_EQ(WellFormedUtf8("tr\xC3\xA8s \xC3"), "tr\xC3\xA8s ");
  EXPECT_EQ(WellFormedUtf8("a\x80" "b\xFF" "c\xED\xA0\x80" "d"), "abcd");  // a surrogate is no character
  EXPECT_EQ(CleanLabel("MY\tSONG\xC3"), "MY SONG");

  const struct {
    std::string text;
    const char* shown;
    bool line_break;
  } cases[] = {
      {"a\nend\nb.wav", "a<LF>end<LF>b.wav", true},
      {"x\rend.png", "x<CR>end.png", true},
      {"tab\there.wav", "tab<TAB>here.wav", false},
      {std::string("nul\0.wav", 8), "nul<NUL>.wav", false},
      {"esc\x1B.wav", "esc<ESC>.wav", false},
      {"del\x7F.wav", "del<DEL>.wav", false},
      {"caf\xC3\xA9 ~.wav", "caf\xC3\xA9 ~.wav", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShowControlCharacters(c.text), c.shown);
    EXPECT_EQ(HoldsControlCharacter(c.text), std::string(c.shown) != c.text) << c.shown;
    EXPECT_EQ(HoldsLineBreak(c.text), c.line_break) << c.shown;
  }
}

}  // namespace
}  // namespace fent
