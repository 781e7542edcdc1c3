// Structural check of a TrueType font file before the rasteriser touches it.
// The rasteriser trusts every offset and count it reads, so a truncated or
// corrupt file would make it read outside the file. ReadFontTables walks
// everything the rasteriser will later read (table directory, metrics
// headers, the character map it will use, the glyph index and every glyph
// outline, composite nesting) and accepts the file only when all of it lies
// inside the file. It also picks the character map and finds the tables the
// text drawer needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fent {

struct FontTableRange {
  uint32_t offset = 0;  // from the start of the file
  uint32_t length = 0;  // 0 when the table is absent
};

struct FontTables {
  uint32_t font_start = 0;  // the first font of a collection, else 0
  FontTableRange cmap, head, hhea, hmtx, maxp, loca, glyf, gpos, kern;
  // Absolute offset of the character map subtable used for look-ups: the
  // last Unicode subtable listed (platform 0, or platform 3 encoding 1 or
  // 10), else the last Microsoft symbol subtable (platform 3 encoding 0).
  uint32_t index_map = 0;
  // When the symbol subtable is used: absolute offset of its encoding record,
  // whose encoding the loader presents as Unicode to the rasteriser.
  uint32_t symbol_record = 0;
  int units_per_em = 0;
  int ascender = 0;  // font units, from the horizontal header
  int num_glyphs = 0;
};

// Composite glyphs may nest this deep; a font nesting deeper is refused.
constexpr int kMaxCompositeDepth = 16;
// A glyph (with its components) may expand to at most this many points.
constexpr uint32_t kMaxGlyphPoints = 1u << 18;

// True when the file is a TrueType font (or collection, of which the first
// font is used) that is safe to rasterise; otherwise why says what is wrong.
bool ReadFontTables(const uint8_t* data, size_t size, FontTables& out, std::string& why);

}  // namespace fent
