// The text drawer's UTF-8 decoding: byte by byte and without validation, so
// that any byte string decodes to something and no byte is ever rejected.
// A lead byte 0x80..0xDF takes one continuation byte, 0xE0..0xEF two,
// 0xF0..0xFF three; each continuation byte adds its low six bits whatever its
// value, and a sequence cut off by the end of the text keeps what it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fent {

// The code point starting at text[pos]; pos moves past its bytes.
// pos must be below text.size().
uint32_t NextCodePoint(const std::string& text, size_t& pos);

}  // namespace fent
