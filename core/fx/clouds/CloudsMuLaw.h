// 8-bit mu-law coding (G.711 form, taking a 16-bit linear value) used by the
// granular processor's low-fidelity record buffers.
#pragma once

#include <cstdint>

namespace fent {

// Code of a 16-bit linear value. No value encodes to 0x7F, the silent fill.
uint8_t MuLawEncode(int16_t value);

// The 256-entry expansion table (0x00 -> -32124, 0x7F -> 0, 0x80 -> 32124).
const int16_t* MuLawDecodeTable();

inline int16_t MuLawDecode(uint8_t code) { return MuLawDecodeTable()[code]; }

}  // namespace fent
