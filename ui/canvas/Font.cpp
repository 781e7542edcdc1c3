#include "ui/canvas/Font.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "core/io/FileUtil.h"
#include "ui/canvas/FontKerning.h"
#include "ui/canvas/FontTables.h"
#include "ui/canvas/SmallText.h"

// The rasteriser's implementation lives in this file only, with its symbols
// kept private to it. Its internal asserts are off: the file has been checked
// before it reads anything, and a font is never a reason to abort.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#define STBTT_assert(x) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

namespace fent {

namespace {

// Font files are well under a megabyte; anything far larger is not one.
constexpr long kMaxFontFileBytes = 64L << 20;
// A glyph box larger than this many ems on a side comes from a broken font.
constexpr int kMaxGlyphEms = 4;
// The kerning cache is emptied when it holds this many pairs.
constexpr size_t kMaxKerningPairs = 65536;

int ClampPixelSize(int px) {
  if (px < Font::kMinPixelSize) return Font::kMinPixelSize;
  return px > Font::kMaxPixelSize ? Font::kMaxPixelSize : px;
}

bool LoadFailed(const std::string& path, const char* why) {
  std::fprintf(stderr, "[fentrola] font %s: %s\n", path.c_str(), why);
  return false;
}

}  // namespace

Font::Font() = default;
Font::~Font() = default;

void Font::Unload() {
  data_.clear();
  data_.shrink_to_fit();
  info_.reset();
  glyphs_.clear();
  kerning_.clear();
  cache_bytes_ = 0;
  units_per_em_ = ascender_ = num_glyphs_ = 0;
  gpos_offset_ = gpos_length_ = kern_offset_ = kern_length_ = 0;
}

bool Font::Load(const std::string& path) {
  Unload();
  // Only a regular file of a sane size: a FIFO or device in the fonts
  // folder is refused without blocking.
  int64_t size = 0;
  std::string refusal;
  UniqueFile file = OpenRegularFile(path, kMaxFontFileBytes, &size, &refusal);
  if (!file) return LoadFailed(path, refusal == "too large" ? "unreadable or too large" : refusal.c_str());
  if (size <= 0) return LoadFailed(path, "empty file");
  data_.resize(static_cast<size_t>(size));
  const size_t got = std::fread(data_.data(), 1, data_.size(), file.get());
  file.reset();
  if (got != data_.size()) {
    Unload();
    return LoadFailed(path, "short read");
  }

  FontTables tables;
  std::string why;
  if (!ReadFontTables(data_.data(), data_.size(), tables, why)) {
    Unload();
    return LoadFailed(path, why.c_str());
  }
  // Without a Unicode map the symbol map is used: its record is presented to
  // the rasteriser as a Unicode one (our copy of the file only).
  if (tables.symbol_record != 0) {
    data_[tables.symbol_record + 2] = 0;
    data_[tables.symbol_record + 3] = 1;
  }
  info_ = std::make_unique<stbtt_fontinfo>();
  const int start = stbtt_GetFontOffsetForIndex(data_.data(), 0);
  if (start != static_cast<int>(tables.font_start) ||
      !stbtt_InitFont(info_.get(), data_.data(), start) ||
      static_cast<uint32_t>(info_->index_map) != tables.index_map) {
    Unload();
    return LoadFailed(path, "not a usable TrueType font");
  }
  units_per_em_ = tables.units_per_em;
  ascender_ = tables.ascender;
  num_glyphs_ = tables.num_glyphs;
  gpos_offset_ = tables.gpos.offset;
  gpos_length_ = tables.gpos.length;
  kern_offset_ = tables.kern.offset;
  kern_length_ = tables.kern.length;
  return true;
}

int Font::GlyphIndex(int cp) const {
  if (cp < 0) return 0;
  const int g = stbtt_FindGlyphIndex(info_.get(), cp);
  // A character map may name glyphs the font does not have.
  return (g < 0 || g >= num_glyphs_) ? 0 : g;
}

const fent::Glyph& Font::Glyph(int cp, int px) {
  if (!IsLoaded()) return empty_glyph_;
  px = ClampPixelSize(px);
  const uint64_t key = (static_cast<uint64_t>(px) << 32) | static_cast<uint32_t>(cp);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;

  fent::Glyph g;
  const int index = GlyphIndex(cp);
  const float scale = stbtt_ScaleForMappingEmToPixels(info_.get(), static_cast<float>(px));
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(info_.get(), index, &advance, &bearing);
  g.advance = static_cast<float>(advance) * scale;
  // The glyph's bitmap, its outline moved down by shift_y device pixels.
  auto rasterise = [&](float shift_y) {
    fent::Glyph r;
    r.advance = g.advance;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBoxSubpixel(info_.get(), index, scale, scale, 0.0f, shift_y, &x0, &y0, &x1, &y1);
    r.x0 = x0;
    r.y0 = y0;
    r.width = x1 > x0 ? x1 - x0 : 0;
    r.height = y1 > y0 ? y1 - y0 : 0;
    const int limit = kMaxGlyphEms * px;
    if (r.width > limit || r.height > limit) r.width = r.height = 0;
    if (r.width > 0 && r.height > 0) {
      r.bitmap.assign(static_cast<size_t>(r.width) * static_cast<size_t>(r.height), 0);
      stbtt_MakeGlyphBitmapSubpixel(info_.get(), r.bitmap.data(), r.width, r.height, r.width, scale, scale,
                                    0.0f, shift_y, index);
    } else {
      r.width = r.height = 0;
    }
    return r;
  };
  g = rasterise(0.0f);
  // A flat mark lying across two pixel rows reads as a grey smear: slide it
  // by at most half a pixel to where its stroke is strongest.
  if (px <= kFlatMarkMaxPixels && IsFlatMark(g.height, px)) {
    uint8_t best = PeakCoverage(g.bitmap);
    for (int k = 1; k <= 4 && best < 255; ++k) {
      for (float shift : {0.125f * static_cast<float>(k), -0.125f * static_cast<float>(k)}) {
        fent::Glyph moved = rasterise(shift);
        const uint8_t peak = PeakCoverage(moved.bitmap);
        if (peak > best) best = peak, g = std::move(moved);
      }
    }
  }
  StrengthenThinStrokes(g.bitmap, px);

  // Bounded cache: rather than grow without limit (text from a plug-in can
  // ask for any size and code point), start afresh.
  if (glyphs_.size() >= kMaxCachedGlyphs || cache_bytes_ + g.bitmap.size() > kMaxCacheBytes) {
    glyphs_.clear();
    cache_bytes_ = 0;
  }
  cache_bytes_ += g.bitmap.size();
  return glyphs_.emplace(key, std::move(g)).first->second;
}

float Font::Kern(int cp1, int cp2, int px) {
  if (!IsLoaded()) return 0.0f;
  px = ClampPixelSize(px);
  const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(cp1)) << 32) |
                       static_cast<uint32_t>(cp2);
  int units;
  auto it = kerning_.find(key);
  if (it != kerning_.end()) {
    units = it->second;
  } else {
    const uint8_t* gpos = gpos_length_ ? data_.data() + gpos_offset_ : nullptr;
    const uint8_t* kern = kern_length_ ? data_.data() + kern_offset_ : nullptr;
    units = PairKerning(gpos, gpos_length_, kern, kern_length_, GlyphIndex(cp1), GlyphIndex(cp2));
    if (kerning_.size() >= kMaxKerningPairs) kerning_.clear();
    kerning_.emplace(key, static_cast<int16_t>(units));
  }
  return static_cast<float>(units) * static_cast<float>(px) / static_cast<float>(units_per_em_);
}

float Font::Ascent(int px) const {
  if (!IsLoaded()) return 0.0f;
  return static_cast<float>(ascender_) * static_cast<float>(ClampPixelSize(px)) /
         static_cast<float>(units_per_em_);
}

}  // namespace fent
