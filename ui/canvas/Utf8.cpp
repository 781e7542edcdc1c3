/*
 * Decodes one code point for the text drawer and moves the caller's position past its bytes.
 */
#include "ui/canvas/Utf8.h"

namespace fent {

uint32_t NextCodePoint(const std::string& text, size_t& pos) {
  const uint32_t lead = static_cast<uint8_t>(text[pos++]);
  if (lead < 0x80) return lead;
  int more;
  uint32_t cp;
  if (lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1F;
  } else if (lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0F;
  } else {
    more = 3;
    cp = lead & 0x07;
  }
  for (; more > 0 && pos < text.size(); --more) {
    // For 0xC3 0xA9: cp starts at 0x03, then (0x03 << 6) | 0x29 gives 0xE9.
    cp = (cp << 6) | (static_cast<uint8_t>(text[pos++]) & 0x3Fu);
  }
  return cp;
}

}  // namespace fent
