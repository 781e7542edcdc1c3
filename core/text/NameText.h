// Names as the project keeps them: in fixed-size fields and on single lines
// of a text file. A cut to a field's size must fall between UTF-8 characters
// (half a character shows as garbage and is saved back as a broken byte), and
// a line break can never be written in a name: a line feed would end the
// file's line in the middle of the name, and the rest would be read as lines
// of their own. A newly chosen name holding any control character is refused;
// on screen a control character is shown by its name.
//
// Any thread; plain functions of their arguments.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace fent {

// The length at which text is cut to at most max_bytes: text.size() when it
// fits, else max_bytes moved back to the start of a character the cut would
// split, so that what is kept never ends in part of a character.
size_t Utf8CutLength(std::string_view text, size_t max_bytes);

// text.size() less the bytes of a character that the end of the text cut
// short (a lead byte, and the continuation bytes it was given, of a
// character that needs more): the mark an earlier cut left.
size_t Utf8WholeLength(std::string_view text);

// text with every byte that is not part of a well-formed UTF-8 character left
// out.
std::string WellFormedUtf8(std::string_view text);

// The text a fixed-size field holds: up to its first NUL, or all of it.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Bytes below 0x20, and 0x7F.
inline bool IsControlCharacter(char c) {
  const unsigned char b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}
inline bool HoldsControlCharacter(std::string_view text) {
  bool any = false;
  for (const char c : text) any |= IsControlCharacter(c);
  return any;
}
// Line feed or carriage return. Inline and without an early exit: the
// project writer asks it of every name on every line of a file of megabytes.
inline bool HoldsLineBreak(std::string_view text) {
  bool any = false;
  for (const char c : text) any |= (c == '\n') | (c == '\r');
  return any;
}

// A project name fit to show and to write on one line: well-formed UTF-8,
// every control character turned into a blank.
std::string CleanLabel(std::string_view text);

// text with each control character shown by its name in angle brackets
// ("a<LF>end<LF>b.wav", "<TAB>", "<DEL>"); every other byte as it is.
std::string ShowControlCharacters(std::string_view text);

}  // namespace fent
