/*
 * Exercises the kerning walk with GPOS tables assembled byte by byte. BuildGpos lays out a header
 * and lookup list around lookups whose subtables come from PairSet, ClassPairs and Extension,
 * patching each offset once its target's position is known. The tests check hits and misses, and
 * that versions, unknown formats and wild offsets give 0. They also check that every truncation
 * gives 0 or the full value, that a lookup list sharing one subtable list stops at the budget, and
 * that PairKerning prefers GPOS over the kern table.
 */
#include "ui/canvas/FontKerning.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/canvas/TestFonts.h"

namespace fent {
namespace {

using testfonts::Bytes;

int Gpos(const std::vector<uint8_t>& t, int g1, int g2) {
  // An exact-size copy, so that any read past the end is caught by the
  // sanitizer build.
  const std::vector<uint8_t> copy(t);
  return GposPairKerning(copy.data(), copy.size(), g1, g2);
}

// A GPOS table around the given lookups (each a type and its subtables).
struct Lookup {
  int type;
  std::vector<std::vector<uint8_t>> subtables;
};

std::vector<uint8_t> BuildGpos(const std::vector<Lookup>& lookups, int minor = 0) {
  Bytes t;
  // The lookup list follows the header: at byte 10 for version 1.0, or byte 14 for 1.1, which adds
  // a 32-bit offset written as 0. The script and feature list offsets stay 0 because the walk
  // never reads them.
  const int header = minor == 1 ? 14 : 10;
  t.U16(1).U16(minor).U16(0).U16(0).U16(header);
  if (minor == 1) t.U32(0);
  const size_t list = t.Size();
  t.U16(static_cast<int>(lookups.size()));
  for (size_t i = 0; i < lookups.size(); ++i) t.U16(0);  // patched below
  for (size_t i = 0; i < lookups.size(); ++i) {
    const size_t lookup = t.Size();
    // Offsets in the lookup list count from the list's start, and subtable offsets count from
    // their lookup; this is why the positions are subtracted.
    t.Set16(list + 2 + 2 * i, static_cast<int>(lookup - list));
    const auto& subs = lookups[i].subtables;
    t.U16(lookups[i].type).U16(0).U16(static_cast<int>(subs.size()));
    for (size_t s = 0; s < subs.size(); ++s) t.U16(0);
    for (size_t s = 0; s < subs.size(); ++s) {
      t.Set16(lookup + 6 + 2 * s, static_cast<int>(t.Size() - lookup));
      t.Append(subs[s]);
    }
  }
  return t.v;
}

// Pair-set subtable: first glyph g1 (coverage format 1) with (second, value)
// records; value format 0x0004, or 0x0044 with a device offset.
std::vector<uint8_t> PairSet(int g1, const std::vector<std::pair<int, int>>& pairs,
                             int value_format = 0x0004, int value_format2 = 0) {
  Bytes t;
  // The layout is a 12-byte header (format 1, coverage at 12, the two value formats, one pair set
  // at offset 18), a one-glyph coverage table at 12 and the pair set at 18. Pairs must be given in
  // ascending second-glyph order for the binary search to find them.
  t.U16(1).U16(12).U16(value_format).U16(value_format2).U16(1).U16(18);
  t.U16(1).U16(1).U16(g1);
  t.U16(static_cast<int>(pairs.size()));
  for (auto [second, value] : pairs) {
    t.U16(second).U16(value & 0xFFFF);
    // With 0x0044, each record gets a zero device offset and grows to 6 bytes.
    if (value_format == 0x0044) t.U16(0);
  }
  return t.v;
}

// Class-pair subtable: glyphs 5..7 are class 1 on the left (ranges), glyphs
// 9 and 10 are classes 1 and 2 on the right (class array); 2 x 3 values.
std::vector<uint8_t> ClassPairs(const int values[2][3], int value_format = 0x0004) {
  Bytes t;
  const int records = 16;
  const int record_size = value_format == 0x0044 ? 4 : 2;
  // The coverage table follows the 16-byte header and the six values: at 28 with 2-byte values, or
  // 40 with 4-byte ones. Coverage and the first class definition take 10 bytes each, which places
  // the class definitions at coverage + 10 and coverage + 20.
  const int coverage = records + 6 * record_size;
  t.U16(2).U16(coverage).U16(value_format).U16(0);
  t.U16(coverage + 10).U16(coverage + 20).U16(2).U16(3);
  for (int c1 = 0; c1 < 2; ++c1)
    for (int c2 = 0; c2 < 3; ++c2) {
      t.U16(values[c1][c2] & 0xFFFF);
      if (value_format == 0x0044) t.U16(0);
    }
  t.U16(2).U16(1).U16(5).U16(7).U16(0);     // coverage: range 5..7
  t.U16(2).U16(1).U16(5).U16(7).U16(1);     // class def 1: 5..7 -> 1
  t.U16(1).U16(9).U16(2).U16(1).U16(2);     // class def 2: 9 -> 1, 10 -> 2
  return t.v;
}

std::vector<uint8_t> Extension(const std::vector<uint8_t>& inner, int type = 2) {
  Bytes t;
  // The extension header is 8 bytes, so an offset of 8 points straight at the appended subtable.
  t.U16(1).U16(type).U32(8).Append(inner);
  return t.v;
}

TEST(GposKerning, PairSetsAndClassPairsGiveTheirValue) {
  // values[c1][c2] is the adjustment for left class c1 and right class c2. Glyph 6 followed by 10
  // gives values[1][2] = -22, and a right glyph outside 9..10 falls to class 0, so 7 followed by 3
  // gives -20.
  const int values[2][3] = {{0, -11, -12}, {-20, -21, -22}};
  struct Case {
    const char* name;
    std::vector<uint8_t> table;
    int g1, g2, expected;
  } cases[] = {
      {"pair set hit", BuildGpos({{2, {PairSet(5, {{7, -80}, {9, 30}})}}}), 5, 9, 30},
      {"pair set negative", BuildGpos({{2, {PairSet(5, {{7, -80}, {9, 30}})}}}), 5, 7, -80},
      {"second glyph absent", BuildGpos({{2, {PairSet(5, {{7, -80}})}}}), 5, 8, 0},
      {"first glyph uncovered", BuildGpos({{2, {PairSet(5, {{7, -80}})}}}), 6, 7, 0},
      {"device offsets in records", BuildGpos({{2, {PairSet(5, {{7, -80}, {9, 30}}, 0x0044)}}}), 5, 9, 30},
      {"class pair", BuildGpos({{2, {ClassPairs(values)}}}), 6, 10, -22},
      {"class pair, right glyph of class 0", BuildGpos({{2, {ClassPairs(values)}}}), 7, 3, -20},
      {"class pair with device offsets", BuildGpos({{2, {ClassPairs(values, 0x0044)}}}), 5, 9, -21},
      {"second subtable after an uncovered one",
       BuildGpos({{2, {PairSet(4, {{7, -1}}), PairSet(5, {{7, -80}})}}}), 5, 7, -80},
      {"other lookup types are passed over",
       BuildGpos({{1, {PairSet(5, {{7, -1}})}}, {2, {PairSet(5, {{7, -80}})}}}), 5, 7, -80},
      {"extension lookup, minor version 1",
       BuildGpos({{9, {Extension(PairSet(5, {{7, -80}}))}}}, 1), 5, 7, -80},
      {"extension of another type is skipped",
       BuildGpos({{9, {Extension(PairSet(5, {{7, -1}}), 4), Extension(PairSet(5, {{7, -80}}))}}}), 5,
       7, -80},
      {"unknown value format ends the search",
       BuildGpos({{2, {PairSet(5, {{7, -1}}, 0x0005), PairSet(5, {{7, -80}})}}}), 5, 7, 0},
      {"second value format ends the search",
       BuildGpos({{2, {PairSet(5, {{7, -1}}, 0x0004, 0x0004), PairSet(5, {{7, -80}})}}}), 5, 7, 0},
      {"major version 2 gives nothing", [] {
         auto t = BuildGpos({{2, {PairSet(5, {{7, -80}})}}});
         // Byte 1 is the low byte of the major version, turning 1 into 2.
         t[1] = 2;
         return t;
       }(), 5, 7, 0},
      {"minor version 2 gives nothing", BuildGpos({{2, {PairSet(5, {{7, -80}})}}}, 2), 5, 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gpos(c.table, c.g1, c.g2), c.expected) << c.name;
  }
}

// Every truncation of a table either still finds the value or gives 0, and
// never reads past the end.
TEST(GposKerning, TruncatedTablesGiveNothingOrTheValue) {
  const int values[2][3] = {{0, -11, -12}, {-20, -21, -22}};
  const std::vector<std::vector<uint8_t>> tables = {
      BuildGpos({{9, {Extension(PairSet(5, {{7, -80}, {9, 30}}))}}}, 1),
      BuildGpos({{2, {ClassPairs(values, 0x0044)}}}),
  };
  for (const auto& full : tables) {
    // The first table is queried for glyphs 5 and 7 and the second for 6 and 10; both pairs hit in
    // the full table.
    const int expected = Gpos(full, full == tables[0] ? 5 : 6, full == tables[0] ? 7 : 10);
    ASSERT_NE(expected, 0);
    for (size_t n = 0; n < full.size(); ++n) {
      // Prefixes run from empty up to one byte short of the full table.
      const std::vector<uint8_t> cut(full.begin(), full.begin() + n);
      const int got = Gpos(cut, full == tables[0] ? 5 : 6, full == tables[0] ? 7 : 10);
      EXPECT_TRUE(got == 0 || got == expected) << n;
    }
  }
}

TEST(GposKerning, WildOffsetsAndCountsGiveNothing) {
  // In this table the lookup list is at 10, the lookup at 14 and the subtable at 22, with the
  // subtable's coverage at 34 and its pair set at 40. The patches below target fields at those
  // positions.
  auto table = BuildGpos({{2, {PairSet(5, {{7, -80}})}}});
  struct Patch {
    const char* name;
    size_t at;
    int value;
  } patches[] = {
      {"lookup list offset", 8, 0xFFFF},   {"lookup offset", 12, 0xFFF0},
      {"subtable offset", 20, 0xFFFF},     {"coverage offset", 24, 0xFFFF},
      {"pair set count", 30, 0},           {"pair set offset", 32, 0xFFFF},
      {"coverage count", 36, 0xFFFF},      {"pair count", 40, 0xFFFF},
  };
  for (const Patch& p : patches) {
    Bytes t{table};
    t.Set16(p.at, p.value);
    EXPECT_EQ(Gpos(t.v, 5, 7), 0) << p.name;
  }
}

TEST(GposKerning, LookupsPointingAtOneAnotherEndQuickly) {
  // 2000 lookups that all share one subtable list of 2000 uncovered entries:
  // four million visits if walked in full; the walk gives up at its budget.
  Bytes t;
  const int n = 2000;
  // The lookup list at byte 10 holds n entries that all point to one lookup placed right after the
  // list, at 2 + 2n from the list.
  t.U16(1).U16(0).U16(0).U16(0).U16(10);
  t.U16(n);
  const int lookup = 2 + 2 * n;
  for (int i = 0; i < n; ++i) t.U16(lookup);
  t.U16(2).U16(0).U16(n);
  // Every subtable offset points just past the lookup's own offset array, at a single PairSet
  // covering glyph 4. Glyph 5 is therefore never covered, and each visit says keep looking.
  const int sub = 6 + 2 * n;
  for (int i = 0; i < n; ++i) t.U16(sub);
  t.Append(PairSet(4, {{7, -1}}));
  // Walked in full this would be n * n = 4,000,000 visits; the budget stops it after
  // kMaxKerningSubtables, and the result is 0.
  EXPECT_EQ(Gpos(t.v, 5, 7), 0);
}

TEST(KernTable, FirstHorizontalSubtableIsSearched) {
  const auto kern = testfonts::PairKern(3, 4, -120);
  EXPECT_EQ(KernTablePairKerning(kern.data(), kern.size(), 3, 4), -120);
  EXPECT_EQ(KernTablePairKerning(kern.data(), kern.size(), 4, 3), 0);
  Bytes vertical{kern};
  // Coverage 0 is not the horizontal format-0 value 1, so the only subtable is refused.
  vertical.Set16(8, 0);  // coverage: not horizontal format 0
  EXPECT_EQ(KernTablePairKerning(vertical.v.data(), vertical.Size(), 3, 4), 0);
  Bytes many{kern};
  many.Set16(10, 0xFFFF);  // more pairs than the table holds
  EXPECT_EQ(KernTablePairKerning(many.v.data(), many.Size(), 3, 4), 0);
  for (size_t n = 0; n < kern.size(); ++n) {
    const std::vector<uint8_t> cut(kern.begin(), kern.begin() + n);
    // Every strict prefix must give 0, whichever field it cuts through.
    EXPECT_EQ(KernTablePairKerning(cut.data(), cut.size(), 3, 4), 0) << n;
  }
}

TEST(PairKerning, GposFirstThenKern) {
  const auto gpos = BuildGpos({{2, {PairSet(3, {{4, -50}})}}});
  const auto kern = testfonts::PairKern(3, 4, -120);
  const auto kern_other = testfonts::PairKern(4, 3, -120);
  EXPECT_EQ(PairKerning(gpos.data(), gpos.size(), kern.data(), kern.size(), 3, 4), -50);
  // This GPOS has no entry for (4, 3) and gives 0, so the kern table's value is used.
  EXPECT_EQ(PairKerning(gpos.data(), gpos.size(), kern_other.data(), kern_other.size(), 4, 3), -120);
  EXPECT_EQ(PairKerning(nullptr, 0, kern.data(), kern.size(), 3, 4), -120);
  EXPECT_EQ(PairKerning(nullptr, 0, nullptr, 0, 3, 4), 0);
}

}  // namespace
}  // namespace fent
