/*
 * Checks a TrueType file's structure before the rasteriser reads it, filling FontTables with the
 * byte ranges of the tables it needs and a few header values. ReadFontTables finds the font's
 * directory, using the first font of a collection, and locates the wanted tables. It then checks
 * header, metrics and character-map sizes and chooses the character map. Finally CheckGlyphs walks
 * every glyph outline the way the rasteriser would, and expands composites through ExpandedPoints
 * to reject cycles, deep nesting and oversize point counts. Each failure returns false with a
 * short reason in why.
 */
#include "ui/canvas/FontTables.h"

#include <vector>

namespace fent {

namespace {

constexpr uint32_t Tag(char a, char b, char c, char d) {
  // Packs four characters into the big-endian 32-bit form that tags take in the file, so
  // Tag('h','e','a','d') equals the tag field read with U32.
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// Big-endian reads over a byte range; Has() guards every read.
struct Bytes {
  const uint8_t* p;
  uint64_t n;
  // U16, S16 and U32 do no checking, so callers call Has over the bytes before reading them.
  bool Has(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
  uint16_t U16(uint64_t o) const { return static_cast<uint16_t>((p[o] << 8) | p[o + 1]); }
  int16_t S16(uint64_t o) const { return static_cast<int16_t>(U16(o)); }
  uint32_t U32(uint64_t o) const {
    return (static_cast<uint32_t>(p[o]) << 24) | (static_cast<uint32_t>(p[o + 1]) << 16) |
           (static_cast<uint32_t>(p[o + 2]) << 8) | p[o + 3];
  }
};

// Sets the reason and returns false, so each failure path is a single return.
bool Fail(std::string& why, const char* text) {
  why = text;
  return false;
}

// The character map subtable the rasteriser will consult: every read its
// look-up can make must lie inside the cmap table.
bool CheckCharacterMap(const Bytes& f, const FontTableRange& cmap, uint64_t index,
                       std::string& why) {
  // index is an absolute file offset. The view t runs from it to the end of the cmap table, so
  // every later Has is bounded by that table.
  const uint64_t end = static_cast<uint64_t>(cmap.offset) + cmap.length;
  if (index < cmap.offset || index + 4 > end) return Fail(why, "character map outside its table");
  const Bytes t{f.p + index, end - index};
  switch (t.U16(0)) {
    case 0: {
      if (!t.Has(0, 6)) return Fail(why, "short character map");
      const uint16_t bytes = t.U16(2);
      // Format 0 states its length at byte 2; a stated length over 6 must fit inside the table.
      if (bytes > 6 && !t.Has(0, bytes)) return Fail(why, "character map outside its table");
      return true;
    }
    case 6: {
      // Format 6 has a 10-byte header, and its entry count at byte 8 gives the number of 2-byte
      // glyph ids from byte 10.
      if (!t.Has(0, 10) || !t.Has(10, 2ull * t.U16(8))) return Fail(why, "short character map");
      return true;
    }
    case 4: {
      if (!t.Has(0, 14)) return Fail(why, "short character map");
      // The header stores twice the segment count and doubled search values, so each is halved
      // here; a stored 8 gives 4 segments.
      const uint32_t segments = t.U16(6) >> 1;
      const uint32_t search_range = t.U16(8) >> 1;
      const uint32_t entry_selector = t.U16(10);
      const uint32_t range_shift = t.U16(12) >> 1;
      // Four arrays of 2-byte entries per segment, plus a 2-byte pad, follow the 14-byte header:
      // 16 + 8 * segments bytes in all.
      if (segments == 0 || !t.Has(0, 16ull + 8ull * segments))
        return Fail(why, "short character map");
      // The look-up's binary search must end on a segment that exists.
      if (range_shift + search_range > segments || entry_selector > 16)
        return Fail(why, "bad character map search header");
      // End codes start at 14 and start codes follow the pad; range offsets come after the start
      // codes and the deltas.
      const uint64_t ends = 14, starts = 16 + 2ull * segments, ranges = 16 + 6ull * segments;
      for (uint32_t s = 0; s < segments; ++s) {
        const uint16_t last = t.U16(ends + 2 * s);
        const uint16_t first = t.U16(starts + 2 * s);
        const uint16_t range_offset = t.U16(ranges + 2 * s);
        // Segments with no range offset read no glyph array, and segments whose first code exceeds
        // the last are skipped.
        if (range_offset == 0 || first > last) continue;
        // A range offset counts from its own array entry. The segment's last code gives the
        // farthest glyph-array read, so checking that one read covers the whole segment; for s =
        // 0, range offset 8 and codes 10..12, the read is at ranges + 8 + 4.
        const uint64_t at = ranges + 2ull * s + range_offset + 2ull * (last - first);
        if (!t.Has(at, 2)) return Fail(why, "character map glyph array outside its table");
      }
      return true;
    }
    case 12:
    case 13: {
      // Formats 12 and 13 hold a 32-bit group count at byte 12, with 12-byte groups from byte 16.
      if (!t.Has(0, 16) || !t.Has(16, 12ull * t.U32(12))) return Fail(why, "short character map");
      return true;
    }
    default:
      return true;  // formats the rasteriser does not read: every look-up gives glyph 0
  }
}

// Filled per glyph by the outline checks and read by ExpandedPoints.
struct GlyphInfo {
  uint32_t points = 0;               // own points (simple glyph)
  std::vector<uint16_t> components;  // component glyphs (composite glyph)
};

// Mirrors the rasteriser's walk through a simple glyph: flags with repeats,
// then x and y coordinates, then the contour starts.
bool CheckSimpleGlyph(const Bytes& g, int contours, GlyphInfo& info) {
  const uint64_t end_points = 10;
  // The end-point array and the instruction length after it must fit. The last end point plus one
  // gives the point count n.
  if (!g.Has(end_points, 2ull * contours + 2)) return false;
  const uint32_t instructions = g.U16(end_points + 2ull * contours);
  uint64_t at = end_points + 2ull * contours + 2 + instructions;
  const uint32_t n = 1u + g.U16(end_points + 2ull * contours - 2);
  std::vector<uint8_t> flags(n);
  uint8_t flag = 0, repeat = 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Bit 8 in a flag means a repeat count follows, and that flag is reused for that many more
    // points.
    if (repeat == 0) {
      if (!g.Has(at, 1)) return false;
      flag = g.p[at++];
      if (flag & 8) {
        if (!g.Has(at, 1)) return false;
        repeat = g.p[at++];
      }
    } else {
      --repeat;
    }
    flags[i] = flag;
  }
  uint64_t coordinate_bytes = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t f = flags[i];
    // Each x takes 1 byte when bit 2 is set, 0 when bit 16 is set, and 2 otherwise; y uses bits 4
    // and 32 the same way. A point flagged 0x01 needs 4 bytes, and one flagged 0x37 needs 2.
    coordinate_bytes += (f & 2) ? 1 : ((f & 16) ? 0 : 2);
    coordinate_bytes += (f & 4) ? 1 : ((f & 32) ? 0 : 2);
  }
  if (!g.Has(at, coordinate_bytes)) return false;
  // Contour starts as the rasteriser finds them: a start on an off-curve
  // point looks at the next point, which must exist, and each start reads
  // the next contour end, which must be one of this glyph's.
  uint32_t next_move = 0;
  int j = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (next_move != i) continue;
    // An off-curve start skips the next point when that point is on-curve.
    if (!(flags[i] & 1)) {
      if (i + 1 >= n) return false;
      if (flags[i + 1] & 1) ++i;
    }
    // More contour starts than contours would read an end point past the array, so the check fails
    // instead.
    if (j >= contours) return false;
    next_move = 1u + g.U16(end_points + 2ull * j);
    ++j;
  }
  // The count is n plus two per contour: two contours ending at points 3 and 7 give n = 8 and 12
  // points.
  info.points = n + 2u * static_cast<uint32_t>(contours);
  return true;
}

// Mirrors the rasteriser's walk through a composite glyph's components.
bool CheckCompositeGlyph(const Bytes& g, GlyphInfo& info) {
  uint64_t at = 10;
  for (bool more = true; more;) {
    if (!g.Has(at, 4)) return false;
    const uint16_t flags = g.U16(at);
    info.components.push_back(g.U16(at + 2));
    at += 4;
    // Bit 2 adds argument bytes, 4 with bit 1 set and 2 otherwise. Bits 8, 64 and 128 then add
    // one, two or four 2-byte scale values.
    if (flags & 2) at += (flags & 1) ? 4 : 2;
    if (flags & 8) {
      at += 2;
    } else if (flags & 64) {
      at += 4;
    } else if (flags & 128) {
      at += 8;
    }
    // Checks the whole record up to at, which Has(at, 4) above did not cover.
    if (!g.Has(0, at)) return false;
    // Bit 32 means another component follows.
    more = (flags & 32) != 0;
  }
  return true;
}

// Points a glyph expands to with all its components; 0 with a cycle, nesting
// deeper than kMaxCompositeDepth or more than kMaxGlyphPoints.
uint32_t ExpandedPoints(std::vector<GlyphInfo>& glyphs, std::vector<uint32_t>& memo,
                        std::vector<uint8_t>& state, uint32_t g, int depth) {
  // A component index past the glyph count counts as one point instead of failing.
  if (g >= glyphs.size()) return 1;  // the rasteriser draws nothing for it
  // state is 0 for unvisited, 1 while on the current path and 2 once finished with memo holding
  // its total; meeting state 1 again means a cycle.
  if (state[g] == 2) return memo[g];
  if (state[g] == 1 || depth > kMaxCompositeDepth) return 0;
  state[g] = 1;
  uint64_t total = glyphs[g].points;
  for (uint16_t c : glyphs[g].components) {
    const uint32_t sub = ExpandedPoints(glyphs, memo, state, c, depth + 1);
    if (sub == 0) return 0;
    total += sub;
    if (total > kMaxGlyphPoints) return 0;
  }
  state[g] = 2;
  // A finished total of 0 is stored as 1, so that 0 keeps meaning failure.
  memo[g] = total == 0 ? 1 : static_cast<uint32_t>(total);
  return memo[g];
}

bool CheckGlyphs(const Bytes& f, const FontTables& t, bool long_offsets, std::string& why) {
  const uint32_t n = static_cast<uint32_t>(t.num_glyphs);
  const uint64_t entry = long_offsets ? 4 : 2;
  // n glyphs need n + 1 offsets, of 4 bytes each in long format or 2 in short.
  if ((n + 1ull) * entry > t.loca.length) return Fail(why, "glyph index table too short");
  std::vector<GlyphInfo> glyphs(n);
  bool composites = false;
  for (uint32_t g = 0; g < n; ++g) {
    const uint64_t at = t.loca.offset + g * entry;
    // Short offsets are stored halved, so a short entry of 100 means byte 200 of the glyph table.
    const uint64_t o0 = long_offsets ? f.U32(at) : 2ull * f.U16(at);
    const uint64_t o1 = long_offsets ? f.U32(at + entry) : 2ull * f.U16(at + entry);
    if (o0 > o1 || o1 > t.glyf.length) return Fail(why, "glyph outside the glyph table");
    // Equal offsets mean an empty glyph with no outline.
    if (o0 == o1) continue;
    const Bytes glyph{f.p + t.glyf.offset + o0, o1 - o0};
    if (!glyph.Has(0, 10)) return Fail(why, "glyph header too short");
    const int contours = glyph.S16(0);
    bool ok = true;
    // A glyph with zero contours keeps no points and no components.
    if (contours > 0) {
      ok = CheckSimpleGlyph(glyph, contours, glyphs[g]);
    } else if (contours < 0) {
      ok = CheckCompositeGlyph(glyph, glyphs[g]);
      composites = true;
    }
    if (!ok) return Fail(why, "glyph outline runs past its end");
  }
  if (composites) {
    std::vector<uint32_t> memo(n, 0);
    std::vector<uint8_t> state(n, 0);
    // Every glyph is expanded; memo lets glyphs reached from several composites be summed only
    // once.
    for (uint32_t g = 0; g < n; ++g) {
      if (ExpandedPoints(glyphs, memo, state, g, 0) == 0)
        return Fail(why, "composite glyph loops, nests too deep or is too large");
    }
  }
  return true;
}

}  // namespace

bool ReadFontTables(const uint8_t* data, size_t size, FontTables& out, std::string& why) {
  out = FontTables{};
  const Bytes f{data, size};
  if (data == nullptr || !f.Has(0, 12)) return Fail(why, "file too short");
  uint32_t start = 0;
  // A collection is read through its first font only: the offset at byte 12 locates that font's
  // table directory.
  if (f.U32(0) == Tag('t', 't', 'c', 'f')) {
    if (!f.Has(0, 16)) return Fail(why, "file too short");
    const uint32_t version = f.U32(4);
    if ((version != 0x00010000 && version != 0x00020000) || f.U32(8) == 0)
      return Fail(why, "bad font collection header");
    start = f.U32(12);
  }
  if (!f.Has(start, 12)) return Fail(why, "font header outside the file");
  const uint32_t kind = f.U32(start);
  if (kind == Tag('O', 'T', 'T', 'O'))
    return Fail(why, "PostScript outlines are not supported");
  // The accepted directory versions are 0x00010000, 'true', the tag of '1' followed by three zero
  // bytes, and 'typ1'.
  if (kind != 0x00010000 && kind != Tag('t', 'r', 'u', 'e') && kind != Tag('1', 0, 0, 0) &&
      kind != Tag('t', 'y', 'p', '1'))
    return Fail(why, "not a TrueType font");
  const uint32_t tables = f.U16(start + 4);
  // 16-byte records follow the 12-byte directory header. Table offsets in them count from the
  // start of the file, even inside a collection.
  if (!f.Has(start + 12ull, 16ull * tables)) return Fail(why, "table directory outside the file");

  out.font_start = start;
  struct Wanted {
    uint32_t tag;
    FontTableRange* range;
  } wanted[] = {
      {Tag('c', 'm', 'a', 'p'), &out.cmap}, {Tag('h', 'e', 'a', 'd'), &out.head},
      {Tag('h', 'h', 'e', 'a'), &out.hhea}, {Tag('h', 'm', 't', 'x'), &out.hmtx},
      {Tag('m', 'a', 'x', 'p'), &out.maxp}, {Tag('l', 'o', 'c', 'a'), &out.loca},
      {Tag('g', 'l', 'y', 'f'), &out.glyf}, {Tag('G', 'P', 'O', 'S'), &out.gpos},
      {Tag('k', 'e', 'r', 'n'), &out.kern},
  };
  bool found[sizeof(wanted) / sizeof(wanted[0])] = {};
  for (uint32_t i = 0; i < tables; ++i) {
    const uint64_t record = start + 12ull + 16ull * i;
    const uint32_t tag = f.U32(record);
    const uint32_t offset = f.U32(record + 8);
    const uint32_t length = f.U32(record + 12);
    for (size_t w = 0; w < sizeof(wanted) / sizeof(wanted[0]); ++w) {
      if (wanted[w].tag != tag || found[w]) continue;  // the first listed is the one read
      // Each wanted table is checked to lie wholly inside the file before any of its bytes are
      // read.
      if (!f.Has(offset, length)) return Fail(why, "a table lies outside the file");
      found[w] = true;
      *wanted[w].range = FontTableRange{offset, length};
    }
  }
  // A present table of length 0 still counts as present for the rasteriser.
  if (!found[0] || !found[1] || !found[2] || !found[3] || !found[4])
    return Fail(why, "a required table is missing");
  // The first five wanted entries are required tables; a missing loca or glyf is reported
  // separately as no TrueType outlines.
  if (!found[5] || !found[6]) return Fail(why, "no TrueType outlines");

  if (out.head.length < 54) return Fail(why, "font header too short");
  // unitsPerEm at byte 18 and the glyph index format at byte 50 lie within the 54 bytes just
  // checked.
  out.units_per_em = f.U16(out.head.offset + 18);
  if (out.units_per_em < 16 || out.units_per_em > 16384) return Fail(why, "bad units per em");
  const uint16_t loca_format = f.U16(out.head.offset + 50);
  if (loca_format > 1) return Fail(why, "bad glyph index format");
  if (out.hhea.length < 36) return Fail(why, "horizontal header too short");
  out.ascender = f.S16(out.hhea.offset + 4);
  // Glyphs past this count of long metrics have only a 2-byte entry in the metrics table.
  const uint32_t long_metrics = f.U16(out.hhea.offset + 34);
  if (out.maxp.length < 6) return Fail(why, "glyph count table too short");
  out.num_glyphs = f.U16(out.maxp.offset + 4);
  if (out.num_glyphs < 1 || long_metrics < 1) return Fail(why, "no glyphs");
  // For example, 100 glyphs with 80 long metrics need 80 * 4 + 20 * 2 = 360 bytes.
  uint64_t metrics_bytes = 4ull * long_metrics;
  if (static_cast<uint32_t>(out.num_glyphs) > long_metrics)
    metrics_bytes += 2ull * (out.num_glyphs - long_metrics);
  if (metrics_bytes > out.hmtx.length) return Fail(why, "glyph metrics too short");

  // Character map: the last Unicode subtable wins; a symbol map otherwise.
  if (out.cmap.length < 4) return Fail(why, "character map too short");
  const uint32_t maps = f.U16(out.cmap.offset + 2);
  // Encoding records are 8 bytes each, after a 4-byte header.
  if (4ull + 8ull * maps > out.cmap.length) return Fail(why, "character map too short");
  uint64_t unicode = 0, symbol = 0, symbol_record = 0;
  for (uint32_t i = 0; i < maps; ++i) {
    const uint64_t record = out.cmap.offset + 4ull + 8ull * i;
    const uint16_t platform = f.U16(record);
    const uint16_t encoding = f.U16(record + 2);
    const uint64_t at = static_cast<uint64_t>(out.cmap.offset) + f.U32(record + 4);
    // Platform 0, and platform 3 with encoding 1 or 10, count as Unicode. A later record replaces
    // an earlier one of the same kind, symbol records included.
    if (platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10))) {
      unicode = at;
    } else if (platform == 3 && encoding == 0) {
      symbol = at;
      symbol_record = record;
    }
  }
  const uint64_t index_map = unicode ? unicode : symbol;
  if (index_map == 0) return Fail(why, "no Unicode or symbol character map");
  if (!CheckCharacterMap(f, out.cmap, index_map, why)) return false;
  out.index_map = static_cast<uint32_t>(index_map);
  // symbol_record is the cmap record of the symbol map, kept only when that map is the one used
  // and 0 otherwise.
  out.symbol_record = unicode ? 0 : static_cast<uint32_t>(symbol_record);

  // Outlines are checked last, once the loca format, glyph count and table ranges are known.
  return CheckGlyphs(f, out, loca_format == 1, why);
}

}  // namespace fent
