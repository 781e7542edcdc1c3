#include "core/text/NameText.h"

#include <cstdint>

namespace fent {
namespace {

// The bytes a character led by `lead` takes, 0 when no well-formed
// character starts with it (a continuation byte, 0xC0, 0xC1, 0xF5..0xFF).
size_t LeadLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Whether b may follow `lead` as its first continuation byte: the ranges that
// leave out overlong forms, surrogates and code points beyond U+10FFFF.
bool SecondByteFits(uint8_t lead, uint8_t b) {
  switch (lead) {
    case 0xE0: return b >= 0xA0 && b <= 0xBF;
    case 0xED: return b >= 0x80 && b <= 0x9F;
    case 0xF0: return b >= 0x90 && b <= 0xBF;
    case 0xF4: return b >= 0x80 && b <= 0x8F;
    default: return IsContinuation(b);
  }
}

// The character starting at text[at]: its full length (0 when text[at] leads
// none) and how many of its bytes the text holds in a well-formed way
// (stopping at the text's end or at the first byte that does not fit).
struct CharAt {
  size_t length = 0;
  size_t present = 0;
};

CharAt CharacterAt(std::string_view text, size_t at) {
  CharAt c;
  const uint8_t lead = static_cast<uint8_t>(text[at]);
  c.length = LeadLength(lead);
  if (c.length == 0) return c;
  c.present = 1;
  while (c.present < c.length && at + c.present < text.size()) {
    const uint8_t b = static_cast<uint8_t>(text[at + c.present]);
    if (!(c.present == 1 ? SecondByteFits(lead, b) : IsContinuation(b))) break;
    ++c.present;
  }
  return c;
}

// Where the last character before `end` starts: the last byte within the
// four before `end` that is not a continuation byte, or end when all four
// are.
size_t LastLeadBefore(std::string_view text, size_t end) {
  for (size_t back = 1; back <= 4 && back <= end; ++back) {
    if (!IsContinuation(static_cast<uint8_t>(text[end - back]))) return end - back;
  }
  return end;
}

constexpr const char* kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "TAB", "LF", "VT", "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};

}  // namespace

size_t Utf8CutLength(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text.size();
  // What the cut keeps never ends in part of a character: a character it
  // would split goes whole.
  return Utf8WholeLength(text.substr(0, max_bytes));
}

size_t Utf8WholeLength(std::string_view text) {
  const size_t start = LastLeadBefore(text, text.size());
  if (start == text.size()) return text.size();
  const CharAt c = CharacterAt(text, start);
  if (c.length > 1 && c.present < c.length && start + c.present == text.size()) return start;
  return text.size();
}

std::string WellFormedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const CharAt c = CharacterAt(text, at);
    if (c.length > 0 && c.present == c.length) {
      out.append(text.substr(at, c.length));
      at += c.length;
    } else {
      // A stray byte goes; what follows it is looked at afresh.
      ++at;
    }
  }
  return out;
}

std::string CleanLabel(std::string_view text) {
  std::string out = WellFormedUtf8(text);
  for (char& c : out) {
    if (IsControlCharacter(c)) c = ' ';
  }
  return out;
}

std::string ShowControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (!IsControlCharacter(c)) {
      out += c;
      continue;
    }
    const uint8_t b = static_cast<uint8_t>(c);
    out += '<';
    out += b == 0x7F ? "DEL" : kControlNames[b];
    out += '>';
  }
  return out;
}

}  // namespace fent
