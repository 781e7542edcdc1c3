// One TrueType font: the whole file in memory, the rasteriser's record of it,
// a cache of rasterised glyphs per (pixel size, code point) and a cache of
// pair kerning per code-point pair. Small glyphs are fitted to the pixel grid
// as they are rasterised (ui/canvas/SmallText.h).
//
// Font files are treated as hostile input: Load checks the file's structure
// (table directory, character map, glyph index and outlines, metrics) before
// anything reads it, and refuses it with a message on standard error when it
// is broken. Kerning is read by our own bounds-checked walk of the GPOS and
// kern tables. Pixel sizes are clamped and the glyph cache is bounded, so no
// text size or string can make it grow without limit.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/canvas/Glyph.h"

struct stbtt_fontinfo;

namespace fent {

class Font {
 public:
  // Glyphs are rasterised at 4 .. kMaxPixelSize pixels per em.
  static constexpr int kMinPixelSize = 4;
  static constexpr int kMaxPixelSize = 512;
  // The glyph cache is emptied when its bitmaps would exceed this many bytes
  // or it would hold more than kMaxCachedGlyphs entries.
  static constexpr size_t kMaxCacheBytes = 16u << 20;
  static constexpr size_t kMaxCachedGlyphs = 16384;

  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Reads and checks the file; false (font unloaded) when it cannot be read
  // or is not a usable TrueType font. The reason goes to standard error.
  bool Load(const std::string& path);
  bool IsLoaded() const { return !data_.empty(); }

  // The cached glyph of the code point at the pixel size (clamped to
  // kMinPixelSize .. kMaxPixelSize); a code point the font lacks gives its
  // missing-glyph shape. The reference stays valid until the next call.
  const fent::Glyph& Glyph(int cp, int px);

  // The pair adjustment between two code points in device pixels at px.
  float Kern(int cp1, int cp2, int px);

  // The ascender in device pixels at px.
  float Ascent(int px) const;
  int UnitsPerEm() const { return units_per_em_; }
  size_t CachedGlyphs() const { return glyphs_.size(); }

 private:
  int GlyphIndex(int cp) const;
  void Unload();

  std::vector<uint8_t> data_;
  std::unique_ptr<stbtt_fontinfo> info_;
  int units_per_em_ = 0;
  int ascender_ = 0;
  int num_glyphs_ = 0;
  uint32_t gpos_offset_ = 0, gpos_length_ = 0;
  uint32_t kern_offset_ = 0, kern_length_ = 0;
  std::unordered_map<uint64_t, fent::Glyph> glyphs_;
  size_t cache_bytes_ = 0;
  std::unordered_map<uint64_t, int16_t> kerning_;  // font units per code-point pair
  fent::Glyph empty_glyph_;
};

}  // namespace fent
