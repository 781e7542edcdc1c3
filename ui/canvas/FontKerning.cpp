/*
 * Looks up the horizontal pair adjustment for two glyph indices by walking raw GPOS and kern bytes
 * through a Reader that checks every read against the table's length. GposPairKerning goes through
 * the lookup list, unwraps extension subtables and passes each pair-adjustment subtable to
 * PairAdjustment. PairAdjustment finds the first glyph through CoverageIndex, then either
 * binary-searches that glyph's pair set or indexes a class matrix whose classes come from
 * GlyphClass. Each subtable answers with a Step: keep looking, a value, or stop with 0.
 * PairKerning tries GPOS first and then the kern table, whose first subtable is binary-searched by
 * a combined glyph key.
 */
#include "ui/canvas/FontKerning.h"

namespace fent {

namespace {

// Bounds-checked big-endian reads; a read outside the table fails.
struct Reader {
  const uint8_t* p;
  uint64_t n;
  // The test is written as len <= n - off after off <= n, so off + len is never formed and cannot
  // wrap; with n = 10, off = 8 and len = 4 it fails because 4 > 2.
  bool Has(uint64_t off, uint64_t len) const { return off <= n && len <= n - off; }
  bool U16(uint64_t off, uint16_t& v) const {
    if (!Has(off, 2)) return false;
    v = static_cast<uint16_t>((p[off] << 8) | p[off + 1]);
    return true;
  }
  bool U32(uint64_t off, uint32_t& v) const {
    if (!Has(off, 4)) return false;
    v = (static_cast<uint32_t>(p[off]) << 24) | (static_cast<uint32_t>(p[off + 1]) << 16) |
        (static_cast<uint32_t>(p[off + 2]) << 8) | p[off + 3];
    return true;
  }
  // Unchecked, for arrays whose whole extent was checked first.
  uint16_t At16(uint64_t off) const { return static_cast<uint16_t>((p[off] << 8) | p[off + 1]); }
};

// kNext means this subtable does not cover the pair, so the next one is tried. kFound means value
// holds the adjustment. kEnd means the table is malformed or not understood, and the whole search
// gives 0.
enum class Step { kNext, kFound, kEnd };

// Coverage index of glyph g: -1 when not covered or the format is unknown;
// false when the table runs outside the GPOS table.
bool CoverageIndex(const Reader& r, uint64_t at, int g, int& index) {
  index = -1;
  uint16_t format, count;
  if (!r.U16(at, format) || !r.U16(at + 2, count)) return false;
  if (format == 1) {
    // Format 1 is a sorted glyph array. Its whole extent is checked once, so the binary search can
    // use unchecked At16 reads; with count 0, hi starts at -1 and the loop never runs.
    if (!r.Has(at + 4, 2ull * count)) return false;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const int v = r.At16(at + 4 + 2ull * mid);
      if (g < v) {
        hi = mid - 1;
      } else if (g > v) {
        lo = mid + 1;
      } else {
        index = mid;
        return true;
      }
    }
    return true;
  }
  if (format == 2) {
    if (!r.Has(at + 4, 6ull * count)) return false;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const uint64_t rec = at + 4 + 6ull * mid;
      const int start = r.At16(rec), end = r.At16(rec + 2);
      if (g < start) {
        hi = mid - 1;
      } else if (g > end) {
        lo = mid + 1;
      } else {
        // A range record holds start, end and the coverage index of start, so glyph 7 in a range
        // 5..7 whose start index is 0 gets index 2.
        index = r.At16(rec + 4) + (g - start);
        return true;
      }
    }
    return true;
  }
  return true;
}

// Class of glyph g: 0 when uncovered, -1 for an unknown format; false when
// the table runs outside the GPOS table.
bool GlyphClass(const Reader& r, uint64_t at, int g, int& cls) {
  uint16_t format;
  if (!r.U16(at, format)) return false;
  cls = 0;
  if (format == 1) {
    uint16_t first, count;
    if (!r.U16(at + 2, first) || !r.U16(at + 4, count)) return false;
    // Format 1 gives a class to each glyph from first onward, and glyphs outside that run are
    // class 0. Only the one entry needed is read, so a checked U16 is used instead of checking the
    // whole array.
    if (g >= first && g < first + count) {
      uint16_t v;
      if (!r.U16(at + 6 + 2ull * (g - first), v)) return false;
      cls = v;
    }
    return true;
  }
  if (format == 2) {
    uint16_t count;
    if (!r.U16(at + 2, count) || !r.Has(at + 4, 6ull * count)) return false;
    int lo = 0, hi = count - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const uint64_t rec = at + 4 + 6ull * mid;
      const int start = r.At16(rec), end = r.At16(rec + 2);
      if (g < start) {
        hi = mid - 1;
      } else if (g > end) {
        lo = mid + 1;
      } else {
        cls = r.At16(rec + 4);
        return true;
      }
    }
    return true;
  }
  cls = -1;
  return true;
}

// One pair-adjustment subtable at offset sub of the GPOS table.
Step PairAdjustment(const Reader& r, uint64_t sub, int g1, int g2, int& value) {
  uint16_t format, coverage;
  if (!r.U16(sub, format) || !r.U16(sub + 2, coverage)) return Step::kEnd;
  int ci;
  if (!CoverageIndex(r, sub + coverage, g1, ci)) return Step::kEnd;
  // Coverage is resolved before the subtable format is examined, so an unknown format ends the
  // search only when the first glyph is covered.
  if (ci < 0) return Step::kNext;
  if (format != 1 && format != 2) return Step::kEnd;
  uint16_t vf1, vf2;
  if (!r.U16(sub + 4, vf1) || !r.U16(sub + 6, vf2)) return Step::kEnd;
  // Only an x advance (optionally with its device table offset) for the
  // first glyph and nothing for the second is understood.
  if ((vf1 != 0x0004 && vf1 != 0x0044) || vf2 != 0) return Step::kEnd;
  // Each value record is the x advance, followed by a 2-byte device offset when the format is
  // 0x0044; the device offset only widens the record stride.
  const uint64_t value_size = vf1 == 0x0044 ? 4 : 2;

  if (format == 1) {
    uint16_t set_count, set_offset, pairs;
    // The coverage index picks the first glyph's pair set; an index at or past the set count is
    // treated as malformed.
    if (!r.U16(sub + 8, set_count) || ci >= set_count) return Step::kEnd;
    if (!r.U16(sub + 10 + 2ull * ci, set_offset)) return Step::kEnd;
    const uint64_t set = sub + set_offset;
    const uint64_t record = 2 + value_size;
    if (!r.U16(set, pairs) || !r.Has(set + 2, record * pairs)) return Step::kEnd;
    int lo = 0, hi = pairs - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      const uint64_t rec = set + 2 + record * mid;
      const int second = r.At16(rec);
      if (g2 < second) {
        hi = mid - 1;
      } else if (g2 > second) {
        lo = mid + 1;
      } else {
        // The signed x advance is the field right after the second glyph id.
        value = static_cast<int16_t>(r.At16(rec + 2));
        return Step::kFound;
      }
    }
    return Step::kNext;
  }

  uint16_t def1, def2, count1, count2;
  if (!r.U16(sub + 8, def1) || !r.U16(sub + 10, def2) || !r.U16(sub + 12, count1) ||
      !r.U16(sub + 14, count2))
    return Step::kEnd;
  int class1, class2;
  if (!GlyphClass(r, sub + def1, g1, class1) || !GlyphClass(r, sub + def2, g2, class2))
    return Step::kEnd;
  // An unknown class-definition format gives -1 and ends the search, as does a class outside the
  // matrix.
  if (class2 < 0 || class1 < 0 || class1 >= count1 || class2 >= count2) return Step::kEnd;
  uint16_t v;
  // Values form a class1-by-class2 matrix after the 16-byte header: with count2 = 3 and 2-byte
  // values, class1 1 and class2 2 sit at 16 + (1 * 3 + 2) * 2 = 26.
  const uint64_t at =
      sub + 16 + (static_cast<uint64_t>(class1) * count2 + static_cast<uint64_t>(class2)) *
                     value_size;
  if (!r.U16(at, v)) return Step::kEnd;
  value = static_cast<int16_t>(v);
  return Step::kFound;
}

}  // namespace

int GposPairKerning(const uint8_t* table, size_t length, int g1, int g2) {
  if (table == nullptr) return 0;
  const Reader r{table, length};
  uint16_t major, minor, list, lookups;
  // Only versions 1.0 and 1.1 are read; both keep the lookup list offset at byte 8.
  if (!r.U16(0, major) || !r.U16(2, minor) || major != 1 || minor > 1) return 0;
  if (!r.U16(8, list) || !r.U16(list, lookups)) return 0;
  // The budget counts subtables across all lookups for this one pair, so lookups that share
  // subtables cost at most kMaxKerningSubtables visits.
  int budget = kMaxKerningSubtables;
  for (uint32_t l = 0; l < lookups; ++l) {
    uint16_t lookup_offset, type, subtables;
    if (!r.U16(list + 2ull + 2ull * l, lookup_offset)) return 0;
    const uint64_t lookup = static_cast<uint64_t>(list) + lookup_offset;
    if (!r.U16(lookup, type) || !r.U16(lookup + 4, subtables)) return 0;
    // Only pair adjustment (type 2) and extension (type 9) lookups are read.
    if (type != 2 && type != 9) continue;
    for (uint32_t s = 0; s < subtables; ++s) {
      if (--budget < 0) return 0;
      uint16_t sub_offset;
      if (!r.U16(lookup + 6 + 2ull * s, sub_offset)) return 0;
      uint64_t sub = lookup + sub_offset;
      if (type == 9) {
        uint16_t format, extension_type;
        uint32_t extension_offset;
        if (!r.U16(sub, format) || !r.U16(sub + 2, extension_type) ||
            !r.U32(sub + 4, extension_offset))
          return 0;
        // An extension wrapping any other lookup type is skipped. Its 32-bit offset counts from
        // the extension subtable itself.
        if (format != 1 || extension_type != 2) continue;
        sub += extension_offset;
      }
      int value = 0;
      // The first subtable that covers the pair decides the result, even when its value is 0.
      switch (PairAdjustment(r, sub, g1, g2, value)) {
        case Step::kNext:
          break;
        case Step::kFound:
          return value;
        case Step::kEnd:
          return 0;
      }
    }
  }
  return 0;
}

int KernTablePairKerning(const uint8_t* table, size_t length, int g1, int g2) {
  if (table == nullptr) return 0;
  const Reader r{table, length};
  uint16_t subtables, coverage, pairs;
  // Only the first subtable is examined. Its coverage word must be exactly 1 (horizontal, format
  // 0), and its pairs start at byte 18, after the 4-byte table header and the 14-byte subtable
  // header.
  if (!r.U16(2, subtables) || subtables < 1) return 0;
  if (!r.U16(8, coverage) || coverage != 1) return 0;
  if (!r.U16(10, pairs) || !r.Has(18, 6ull * pairs)) return 0;
  // Pairs are compared as one 32-bit key with the left glyph in the high half, matching records
  // sorted by left glyph then right glyph; (3, 4) becomes 0x00030004.
  const uint32_t key = (static_cast<uint32_t>(g1) << 16) | static_cast<uint32_t>(g2);
  int lo = 0, hi = pairs - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const uint64_t rec = 18 + 6ull * mid;
    const uint32_t k = (static_cast<uint32_t>(r.At16(rec)) << 16) | r.At16(rec + 2);
    if (key < k) {
      hi = mid - 1;
    } else if (key > k) {
      lo = mid + 1;
    } else {
      return static_cast<int16_t>(r.At16(rec + 4));
    }
  }
  return 0;
}

int PairKerning(const uint8_t* gpos, size_t gpos_length, const uint8_t* kern,
                size_t kern_length, int g1, int g2) {
  int value = 0;
  // A GPOS value of 0 cannot be told apart from no entry, so it also falls through to the kern
  // table.
  if (gpos != nullptr && gpos_length > 0) value = GposPairKerning(gpos, gpos_length, g1, g2);
  if (value == 0 && kern != nullptr && kern_length > 0)
    value = KernTablePairKerning(kern, kern_length, g1, g2);
  return value;
}

}  // namespace fent
