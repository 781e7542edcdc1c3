// Test helpers for text: where the real interface fonts are, and a builder
// for tiny hand-made TrueType files (square glyphs for 'A' and 'V') that the
// tests bend to show how broken or unusual fonts are handled.
// Used by the tests only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <map>
#include <string>
#include <vector>

namespace fent::testfonts {

inline bool FileExists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// The folder holding the three interface fonts: $FENTROLA_HOME/assets/fonts
// when that has them, else build/home/assets/fonts of this source tree (where
// scripts/fonts.sh puts them). Empty when neither has them.
inline std::string RealFontFolder() {
  std::vector<std::string> candidates;
  if (const char* home = std::getenv("FENTROLA_HOME"); home && *home)
    candidates.push_back(std::string(home) + "/assets/fonts");
  const std::string here = __FILE__;  // <source>/ui/canvas/TestFonts.h
  const size_t at = here.rfind("/ui/canvas/");
  if (at != std::string::npos) candidates.push_back(here.substr(0, at) + "/build/home/assets/fonts");
  for (const std::string& folder : candidates) {
    if (FileExists(folder + "/ChakraPetch-Medium.ttf") &&
        FileExists(folder + "/ChakraPetch-SemiBold.ttf") &&
        FileExists(folder + "/ShareTechMono-Regular.ttf"))
      return folder;
  }
  return "";
}

// A new empty folder for one test's files (tests may run in parallel
// processes, so nothing is shared between them).
inline std::string ScratchFolder() {
  // Removed with everything in them when the test program ends.
  struct Folders {
    std::vector<std::string> paths;
    ~Folders() {
      std::error_code ignored;
      for (const std::string& p : paths) std::filesystem::remove_all(p, ignored);
    }
  };
  static Folders folders;
  std::string pattern = ::testing::TempDir();
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += "fent_fonts_XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const char* made = mkdtemp(buffer.data());
  if (made == nullptr) return ::testing::TempDir();
  folders.paths.push_back(made);
  return made;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
  }
  return bytes;
}

inline bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Big-endian byte writer.
struct Bytes {
  std::vector<uint8_t> v;
  Bytes& U16(int x) {
    v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
    v.push_back(static_cast<uint8_t>(x & 0xFF));
    return *this;
  }
  Bytes& U32(uint32_t x) {
    U16(static_cast<int>(x >> 16));
    return U16(static_cast<int>(x & 0xFFFF));
  }
  Bytes& Append(const std::vector<uint8_t>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return *this;
  }
  size_t Size() const { return v.size(); }
  void Set16(size_t at, int x) {
    v[at] = static_cast<uint8_t>((x >> 8) & 0xFF);
    v[at + 1] = static_cast<uint8_t>(x & 0xFF);
  }
};

// Lays tables out as a TrueType file (tags sorted, 4-byte aligned).
inline std::vector<uint8_t> BuildSfnt(const std::map<std::string, std::vector<uint8_t>>& tables) {
  Bytes out;
  const int n = static_cast<int>(tables.size());
  out.U32(0x00010000).U16(n).U16(0).U16(0).U16(0);
  uint32_t offset = 12 + 16 * static_cast<uint32_t>(n);
  for (const auto& [tag, data] : tables) {
    out.v.insert(out.v.end(), tag.begin(), tag.end());
    out.U32(0).U32(offset).U32(static_cast<uint32_t>(data.size()));
    offset += (static_cast<uint32_t>(data.size()) + 3) & ~3u;
  }
  for (const auto& [tag, data] : tables) {
    out.Append(data);
    while (out.Size() % 4) out.v.push_back(0);
  }
  return out.v;
}

// A square outline from x 100..500, y 0..700, four on-curve points.
inline std::vector<uint8_t> SquareGlyph() {
  Bytes g;
  g.U16(1).U16(100).U16(0).U16(500).U16(700);  // one contour and its box
  g.U16(3).U16(0);                              // end point, no instructions
  for (int i = 0; i < 4; ++i) g.v.push_back(0x01);
  g.U16(100).U16(400).U16(0).U16(-400 & 0xFFFF);  // x deltas
  g.U16(0).U16(0).U16(700).U16(0);                // y deltas
  return g.v;
}

struct TestFontOptions {
  int units_per_em = 1000;
  int advance = 600;
  std::vector<uint8_t> gpos;  // empty: no GPOS table
  std::vector<uint8_t> kern;  // empty: no kern table
  // Extra glyphs after 0 (.notdef), 1 ('A') and 2 ('V').
  std::vector<std::vector<uint8_t>> extra_glyphs;
  bool symbol_cmap = false;     // map through a symbol subtable only
  int cmap_range_shift = -1;    // override of the map's search header field
};

// Glyph 1 is 'A' (U+0041), glyph 2 is 'V' (U+0056); both squares.
inline std::vector<uint8_t> BuildTestFont(const TestFontOptions& o = {}) {
  std::vector<std::vector<uint8_t>> glyphs = {SquareGlyph(), SquareGlyph(), SquareGlyph()};
  glyphs.insert(glyphs.end(), o.extra_glyphs.begin(), o.extra_glyphs.end());
  const int n = static_cast<int>(glyphs.size());

  Bytes glyf, loca;
  for (const auto& g : glyphs) {
    loca.U16(static_cast<int>(glyf.Size() / 2));
    glyf.Append(g);
    if (glyf.Size() % 2) glyf.v.push_back(0);
  }
  loca.U16(static_cast<int>(glyf.Size() / 2));

  Bytes head;
  head.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(o.units_per_em);
  for (int i = 0; i < 16; ++i) head.v.push_back(0);  // created, modified
  head.U16(0).U16(0).U16(1000).U16(1000).U16(0).U16(8).U16(2).U16(0).U16(0);

  Bytes hhea;
  hhea.U32(0x00010000).U16(800).U16(-200 & 0xFFFF).U16(0).U16(o.advance);
  for (int i = 0; i < 11; ++i) hhea.U16(0);
  hhea.U16(n);

  Bytes maxp;
  maxp.U32(0x00005000).U16(n);

  Bytes hmtx;
  for (int i = 0; i < n; ++i) hmtx.U16(o.advance).U16(0);

  // Format 4 map: 'A' -> 1, 'V' -> 2, and the closing 0xFFFF segment.
  Bytes map4;
  const int segments = 3;
  map4.U16(4).U16(16 + 8 * segments).U16(0).U16(2 * segments);
  map4.U16(4).U16(1).U16(o.cmap_range_shift >= 0 ? o.cmap_range_shift : 2);
  map4.U16('A').U16('V').U16(0xFFFF).U16(0);
  map4.U16('A').U16('V').U16(0xFFFF);
  map4.U16((1 - 'A') & 0xFFFF).U16((2 - 'V') & 0xFFFF).U16(1);
  map4.U16(0).U16(0).U16(0);
  Bytes cmap;
  cmap.U16(0).U16(1).U16(3).U16(o.symbol_cmap ? 0 : 1).U32(12).Append(map4.v);

  std::map<std::string, std::vector<uint8_t>> tables = {
      {"cmap", cmap.v}, {"glyf", glyf.v}, {"head", head.v}, {"hhea", hhea.v},
      {"hmtx", hmtx.v}, {"loca", loca.v}, {"maxp", maxp.v}};
  if (!o.gpos.empty()) tables["GPOS"] = o.gpos;
  if (!o.kern.empty()) tables["kern"] = o.kern;
  return BuildSfnt(tables);
}

// A GPOS table with one pair-adjustment lookup: glyph first followed by glyph
// second moves by value (x advance, value format 0x0004).
inline std::vector<uint8_t> PairGpos(int first, int second, int value) {
  Bytes t;
  t.U16(1).U16(0).U16(0).U16(0).U16(10);  // version 1.0, lookup list at 10
  t.U16(1).U16(4);                        // one lookup at 4 from the list
  t.U16(2).U16(0).U16(1).U16(8);          // type 2, one subtable at 8 from the lookup
  // Pair set subtable (at 22): format 1, coverage at 12, formats, one set at 18.
  t.U16(1).U16(12).U16(0x0004).U16(0).U16(1).U16(18);
  t.U16(1).U16(1).U16(first);              // coverage: one glyph
  t.U16(1).U16(second).U16(value & 0xFFFF);  // pair set: one record
  return t.v;
}

// A kern table with one horizontal format 0 subtable of one pair.
inline std::vector<uint8_t> PairKern(int first, int second, int value) {
  Bytes t;
  t.U16(0).U16(1);                                  // version, one subtable
  t.U16(0).U16(6 + 8 + 6).U16(1);                   // version, length, coverage
  t.U16(1).U16(6).U16(0).U16(0);                    // one pair, search fields
  t.U16(first).U16(second).U16(value & 0xFFFF);
  return t.v;
}

}  // namespace fent::testfonts
