/*
 * Converts between 16-bit linear samples and 8-bit mu-law codes. Encoding computes segment and
 * mantissa directly; decoding reads a 256-entry table built at compile time from ExpandMuLaw.
 */
#include "core/fx/clouds/CloudsMuLaw.h"

#include <array>

namespace fent {
namespace {

constexpr int16_t ExpandMuLaw(uint8_t code) {
  const int inverted = static_cast<uint8_t>(~code);
  const int exponent = (inverted >> 4) & 7;
  const int mantissa = inverted & 0x0F;
  const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((inverted & 0x80) ? -magnitude : magnitude);
}

constexpr std::array<int16_t, 256> MakeDecodeTable() {
  std::array<int16_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = ExpandMuLaw(static_cast<uint8_t>(i));
  return t;
}

constexpr std::array<int16_t, 256> kDecode = MakeDecodeTable();

}  // namespace

uint8_t MuLawEncode(int16_t value) {
  const int s = value >> 2;  // 14-bit value
  const int mask = s < 0 ? 0x7F : 0xFF;
  int m = s < 0 ? -s : s;
  // Magnitudes at or above the limit map to the loudest code of their sign.
  if (m >= 8159) return s < 0 ? 0x00 : 0x80;
  m += 33;
  int segment = 0;
  while (segment < 7 && m > (64 << segment) - 1) ++segment;
  return static_cast<uint8_t>(((segment << 4) | ((m >> (segment + 1)) & 15)) ^ mask);
}

const int16_t* MuLawDecodeTable() { return kDecode.data(); }

}  // namespace fent
