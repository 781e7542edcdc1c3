// Pair kerning read straight from a font's GPOS and kern tables. The walk
// checks every offset and count against the table it lies in; anything
// malformed simply gives no adjustment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent {

// A font's GPOS walk looks at no more than this many subtables per pair, so
// a table whose lookups all point at one another cannot stall drawing.
constexpr int kMaxKerningSubtables = 4096;

// The x advance adjustment for glyph g1 followed by g2, in font units, from
// the pair-adjustment lookups of a GPOS table (0 when none applies).
int GposPairKerning(const uint8_t* table, size_t length, int g1, int g2);

// The same from the first subtable of a kern table (horizontal, format 0).
int KernTablePairKerning(const uint8_t* table, size_t length, int g1, int g2);

// GPOS first; the kern table when GPOS is absent or gives 0. A null table
// (or length 0) counts as absent.
int PairKerning(const uint8_t* gpos, size_t gpos_length, const uint8_t* kern,
                size_t kern_length, int g1, int g2);

}  // namespace fent
