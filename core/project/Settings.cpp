/*
 * Reads a settings text of "key value" lines into a Settings and writes one back. ParseSettings
 * cuts the text at line feeds, ReadLine splits each line into pairs, and Apply clamps each value
 * into its field's range. A non-finite word restores the field's default value. Lines that do not
 * read are counted and skipped, and unknown keys are ignored. After every line is read, the
 * channel maps that no finite channel key set are filled one to one when MIDI input mode 1 or note
 * output is on. SettingsText writes the values in the classic locale so that ParseSettings can
 * read them back.
 */
#include "core/project/Settings.h"

#include <charconv>
#include <cstring>
#include <locale>
#include <sstream>
#include <system_error>
#include <vector>

namespace fent {
namespace {

// Compares in long long before narrowing, so a huge value lands on a bound instead of wrapping.
int32_t Clamp(long long x, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(x < lo ? lo : (x > hi ? hi : x));
}

int32_t Flag(long long x) { return x != 0 ? 1 : 0; }

// Matches without regard to case, after one optional sign. "-INF", "Infinity" and "nan(123)" all
// count.
bool IsNonFiniteWord(const std::string& word) {
  std::string w;
  for (char c : word) w.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.erase(0, 1);
  return w == "nan" || w == "inf" || w == "infinity" || w.rfind("nan(", 0) == 0;
}

// N after a "midi_in_ch_" style prefix: the leading decimal digits, 0 when none.
int ChannelSlot(const std::string& key, size_t prefix_length) {
  long long n = 0;
  for (size_t i = prefix_length; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
    n = n * 10 + (key[i] - '0');
    // Stops long digit runs before they overflow. The 0 returned here is rejected by Apply, whose
    // slots start at 1. Only the leading digits count, so "midi_in_ch_3x" reads as slot 3.
    if (n > 1000) return 0;
  }
  return static_cast<int>(n);
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Records whether any input or output channel key carried a finite value. The fill-in after
// parsing depends on this.
struct Seen {
  bool in = false;
  bool out = false;
};

// Applies one pair; use_default: the value was not finite, take the default.
void Apply(const std::string& key, long long x, bool use_default, Settings& s, Seen& seen) {
  // A default-constructed Settings supplies each field's value when use_default is set.
  const Settings d;
  if (StartsWith(key, "midi_in_ch_")) {
    const int n = ChannelSlot(key, 11);
    if (n >= 1 && n <= kVoiceCount) {
      s.midi_in_ch[n - 1] = use_default ? d.midi_in_ch[n - 1] : Clamp(x, 0, 17);
      if (!use_default) seen.in = true;
    }
  } else if (StartsWith(key, "midi_out_ch_")) {
    const int n = ChannelSlot(key, 12);
    if (n >= 1 && n <= kVoiceCount) {
      s.midi_out_ch[n - 1] = use_default ? d.midi_out_ch[n - 1] : Clamp(x, 0, 16);
      if (!use_default) seen.out = true;
    }
  } else if (key == "midi_keys_to_selected") {
    s.midi_keys_to_selected = use_default ? d.midi_keys_to_selected : Flag(x);
  } else if (key == "midi_clock_in") {
    s.midi_clock_in = use_default ? d.midi_clock_in : Flag(x);
  } else if (key == "midi_clock_out") {
    s.midi_clock_out = use_default ? d.midi_clock_out : Flag(x);
  } else if (key == "midi_notes_out") {
    s.midi_notes_out = use_default ? d.midi_notes_out : Flag(x);
  } else if (key == "record_stems") {
    s.record_stems = use_default ? d.record_stems : Flag(x);
  } else if (key == "swap_ab") {
    s.swap_ab = use_default ? d.swap_ab : Flag(x);
  } else if (key == "joystick_mod") {
    s.joystick_mod = use_default ? d.joystick_mod : Flag(x);
  } else if (key == "record_bits") {
    // Only 16 is kept as 16; every other value, 0 included, becomes 24.
    s.record_bits = use_default ? d.record_bits : (x == 16 ? 16 : 24);
  } else if (key == "midi_in_mode") {
    s.midi_in_mode = use_default ? d.midi_in_mode : (x > 0 ? 1 : 0);
  } else if (key == "last_project") {
    s.last_project = use_default ? d.last_project : Clamp(x, 0, 15);
  }
}

struct Pair {
  std::string key;
  long long value = 0;
  bool use_default = false;  // the value was not finite
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The next blank-separated word of line, removed from it; empty at the end.
std::string_view NextWord(std::string_view& line) {
  // Leaves the blank that ends the word in line, where the next call skips it. Carriage returns
  // count as blanks, so lines ending in "\r\n" read the same.
  size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  size_t j = i;
  while (j < line.size() && !IsBlank(line[j])) ++j;
  const std::string_view word = line.substr(i, j - i);
  line.remove_prefix(j);
  return word;
}

// A decimal integer filling the whole word (an optional sign first).
bool ReadInteger(std::string_view word, long long& x) {
  // Only one leading '+' is dropped, so "++5" fails. from_chars handles '-' itself. An
  // out-of-range number or a trailing character such as "12abc" also fails.
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty() || word[0] == '+') return false;
  const char* end = word.data() + word.size();
  const auto [ptr, ec] = std::from_chars(word.data(), end, x);
  return ec == std::errc() && ptr == end;
}

// The "key value" pairs of one line into pairs (normally one). True when the
// line reads whole: blank, a comment ('#' first), or pairs whose values are
// integers or non-finite words. A line that does not read changes nothing.
bool ReadLine(std::string_view line, std::vector<Pair>& pairs) {
  std::string_view rest = line;
  std::string_view key = NextWord(rest);
  if (key.empty() || key[0] == '#') return true;
  // One line may hold several pairs: "a 1 b 2" gives two. A key with no value makes the whole line
  // unreadable.
  for (; !key.empty(); key = NextWord(rest)) {
    const std::string_view word = NextWord(rest);
    Pair p;
    p.key = std::string(key);
    if (!ReadInteger(word, p.value)) {
      if (word.empty() || !IsNonFiniteWord(std::string(word))) return false;
      p.use_default = true;
    }
    pairs.push_back(std::move(p));
  }
  return true;
}

}  // namespace

int ParseSettings(const char* text, Settings& s) {
  return text == nullptr ? 0 : ParseSettings(std::string_view(text), s);
}

int ParseSettings(std::string_view text, Settings& s) {
  // A byte-order mark some editors put in front is no part of the first key.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  Seen seen;
  int unreadable = 0;
  std::vector<Pair> pairs;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The last line is read even without a final line feed.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Pairs from a line that failed part way are discarded here, so a failed line applies none of
    // them.
    pairs.clear();
    if (!ReadLine(line, pairs)) {
      ++unreadable;
      continue;
    }
    for (const Pair& p : pairs) Apply(p.key, p.value, p.use_default, s, seen);
  }

  // Input mode 1 with no input channel key in the file maps each voice n to channel n+1 and turns
  // off keys-to-selected.
  if (s.midi_in_mode == 1 && !seen.in) {
    s.midi_keys_to_selected = 0;
    for (int n = 0; n < kVoiceCount; ++n) s.midi_in_ch[n] = n + 1;
  }
  if (s.midi_notes_out != 0 && !seen.out) {
    for (int n = 0; n < kVoiceCount; ++n) s.midi_out_ch[n] = n + 1;
  }
  return unreadable;
}

std::string SettingsText(const Settings& s) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << "midi_clock_in " << s.midi_clock_in << '\n'
      << "midi_clock_out " << s.midi_clock_out << '\n'
      << "record_stems " << s.record_stems << '\n'
      << "record_bits " << s.record_bits << '\n'
      << "swap_ab " << s.swap_ab << '\n'
      << "last_project " << s.last_project << '\n'
      << "joystick_mod " << s.joystick_mod << '\n'
      << "midi_keys_to_selected " << s.midi_keys_to_selected << '\n';
  // Channel keys are numbered from 1, matching the 1..kVoiceCount slots that ChannelSlot and Apply
  // accept.
  for (int n = 1; n <= kVoiceCount; ++n) {
    out << "midi_in_ch_" << n << ' ' << s.midi_in_ch[n - 1] << '\n'
        << "midi_out_ch_" << n << ' ' << s.midi_out_ch[n - 1] << '\n';
  }
  return out.str();
}

}  // namespace fent
