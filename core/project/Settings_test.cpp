/*
 * Tests ParseSettings and SettingsText against each other. Most tests parse a text into a fresh
 * Settings and check single fields, and the round trips compare whole records with memcmp. The
 * last test damages a written file in many ways and checks the returned skip count and which
 * changed settings survive. The record is 31 int32 fields with no padding, which the static_assert
 * in Settings.h confirms, so a byte comparison is a field comparison.
 */
#include "core/project/Settings.h"
#include "core/project/SettingsFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace fent {
namespace {

TEST(Settings, DefaultsMatchTheFrontEnd) {
  const Settings s;
  EXPECT_EQ(s.midi_in_mode, 0);
  EXPECT_EQ(s.midi_keys_to_selected, 1);
  for (int v = 0; v < kVoiceCount; ++v) {
    EXPECT_EQ(s.midi_in_ch[v], 0);
    EXPECT_EQ(s.midi_out_ch[v], 0);
  }
  EXPECT_EQ(s.midi_clock_in, 0);
  EXPECT_EQ(s.midi_clock_out, 1);
  EXPECT_EQ(s.midi_notes_out, 0);
  EXPECT_EQ(s.record_stems, 0);
  EXPECT_EQ(s.record_bits, 24);
  EXPECT_EQ(s.swap_ab, 0);
  EXPECT_EQ(s.last_project, 0);
  EXPECT_EQ(s.reserved, 100);
  EXPECT_EQ(s.joystick_mod, 1);
}

TEST(Settings, TextOfDefaultsReadsBackUnchangedAndHoldsTwentyEightLines) {
  const Settings defaults;
  const std::string text = SettingsText(defaults);
  // rfind with position 0 can only match at offset 0, so this checks that the text starts with
  // this prefix in exactly this key order.
  EXPECT_EQ(text.rfind("midi_clock_in 0\nmidi_clock_out 1\nrecord_stems 0\nrecord_bits 24\n"
                       "swap_ab 0\nlast_project 0\njoystick_mod 1\nmidi_keys_to_selected 1\n"
                       "midi_in_ch_1 0\nmidi_out_ch_1 0\nmidi_in_ch_2 0\n",
                       0),
            0u);
  // 28 lines are the 31 fields minus the three that are never written: midi_in_mode,
  // midi_notes_out and reserved. That leaves 8 single settings and 10 in plus 10 out channels.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 28);
  Settings read;
  ParseSettings(text.c_str(), read);
  // reserved is not in the text, so both records keep its start value of 100 and memcmp can still
  // match.
  EXPECT_EQ(std::memcmp(&read, &defaults, sizeof read), 0);
}

TEST(Settings, ChangedValuesRoundTrip) {
  Settings s;
  s.midi_clock_in = 1;
  s.midi_clock_out = 0;
  s.record_stems = 1;
  s.record_bits = 16;
  s.swap_ab = 1;
  s.last_project = 11;
  s.joystick_mod = 0;
  s.midi_keys_to_selected = 0;
  for (int v = 0; v < kVoiceCount; ++v) {
    // This gives in channels 17 down to 8 and out channels 16 down to 7. Each is at the top of or
    // inside its range, so nothing is clamped and the comparison shows pure round-tripping.
    s.midi_in_ch[v] = 17 - v;
    s.midi_out_ch[v] = 16 - v;
  }
  Settings read;
  ParseSettings(SettingsText(s).c_str(), read);
  EXPECT_EQ(std::memcmp(&read, &s, sizeof read), 0);
}

// One line of text against the setting it should change.
struct Case {
  const char* text;
  // Pointer to member, applied as s.*c.field below, so one table can check any int32 setting.
  int32_t Settings::*field;
  int32_t expected;
};

// 99999999999 does not fit in int32 yet is clamped to 15. The 23-digit number in the skipping test
// is instead a skipped line.
TEST(Settings, ValuesAreHeldToTheirRanges) {
  const Case cases[] = {
      {"record_bits 8", &Settings::record_bits, 24},
      {"record_bits 16", &Settings::record_bits, 16},
      {"last_project 20", &Settings::last_project, 15},
      {"last_project -3", &Settings::last_project, 0},
      {"last_project 99999999999", &Settings::last_project, 15},
      {"swap_ab 7", &Settings::swap_ab, 1},
      {"midi_clock_out 0", &Settings::midi_clock_out, 0},
      {"joystick_mod -1", &Settings::joystick_mod, 1},
      {"midi_in_mode 5", &Settings::midi_in_mode, 1},
      {"midi_in_mode -5", &Settings::midi_in_mode, 0},
      // A non-finite value gives the default and never ends the reading.
      {"last_project nan", &Settings::last_project, 0},
      {"midi_clock_out inf", &Settings::midi_clock_out, 1},
      {"record_bits -inf\nswap_ab 1", &Settings::swap_ab, 1},
  };
  for (const Case& c : cases) {
    Settings s;
    // Starting from 3 rather than the default 0 lets the "nan" case show a reset to the default,
    // not an untouched value.
    s.last_project = 3;
    ParseSettings(c.text, s);
    EXPECT_EQ(s.*c.field, c.expected) << c.text;
  }
}

TEST(Settings, ChannelKeys) {
  Settings s;
  // Out-of-range values are clamped: in 40 becomes 17, out 40 becomes 16, out -4 becomes 0. Keys
  // naming channel 11, "x" or 0 match no voice.
  ParseSettings("midi_in_ch_1 40\nmidi_out_ch_1 40\nmidi_in_ch_10 3\nmidi_out_ch_2 -4\n"
                "midi_in_ch_11 5\nmidi_in_ch_x 5\nmidi_in_ch_0 5\n",
                s);
  EXPECT_EQ(s.midi_in_ch[0], 17);
  EXPECT_EQ(s.midi_out_ch[0], 16);
  EXPECT_EQ(s.midi_in_ch[9], 3);
  EXPECT_EQ(s.midi_out_ch[1], 0);
  // Index 9 holds channel 10's value of 3. The keys for 11, x and 0 must not have landed in voices
  // 2 to 9.
  for (int v = 1; v < 9; ++v) EXPECT_EQ(s.midi_in_ch[v], 0) << v;
}

TEST(Settings, OlderInputModeListensOnChannelsOneToTen) {
  Settings s;
  ParseSettings("midi_in_mode 1\n", s);
  EXPECT_EQ(s.midi_keys_to_selected, 0);
  for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(s.midi_in_ch[v], v + 1);

  Settings with_channel;
  // Once any in-channel key is present, the older mode is not converted, and midi_keys_to_selected
  // keeps its default of 1.
  ParseSettings("midi_in_mode 1\nmidi_in_ch_3 9\n", with_channel);
  EXPECT_EQ(with_channel.midi_keys_to_selected, 1);
  for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(with_channel.midi_in_ch[v], v == 2 ? 9 : 0);
}

TEST(Settings, OlderNoteOutputSendsOnChannelsOneToTen) {
  Settings s;
  ParseSettings("midi_notes_out 1\n", s);
  for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(s.midi_out_ch[v], v + 1);
  Settings with_channel;
  ParseSettings("midi_notes_out 1\nmidi_out_ch_2 5\n", with_channel);
  for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(with_channel.midi_out_ch[v], v == 1 ? 5 : 0);
  // Neither older switch is ever written.
  EXPECT_EQ(SettingsText(s).find("midi_notes_out"), std::string::npos);
  EXPECT_EQ(SettingsText(s).find("midi_in_mode"), std::string::npos);
}

// One line that does not read is skipped; every other setting is still
// read, and the count says a line was lost. Lines the writer never writes
// (comments, blank lines, a byte-order mark in front) cost nothing.
TEST(Settings, ALineThatDoesNotReadIsSkippedAndTheRestKept) {
  const std::string whole = SettingsText(ChangedSettings());
  // Offset just past the first newline, where the extra lines are spliced in.
  const size_t second_line = whole.find('\n') + 1;
  struct Case {
    const char* name;
    std::string text;
    int skipped;
    bool all_kept;  // every changed setting is read back
  };
  const Case cases[] = {
      {"as written", whole, 0, true},
      {"byte-order mark", "\xEF\xBB\xBF" + whole, 0, true},
      {"line ends of another system", [&] {
         std::string crlf;
         // Each '\n' becomes "\r\n". The case expects no skipped line, so a trailing '\r' must
         // still read.
         for (char c : whole) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return crlf;
       }(), 0, true},
      {"comments and blank lines", "# my handheld\n\n   \n" + whole.substr(0, second_line) +
                                        "  # clock out below\n" + whole.substr(second_line), 0, true},
      {"a value that is no number on line 2",
       whole.substr(0, second_line) + "midi_clock_out ?\n" + whole.substr(second_line), 1, true},
      {"a key without a value", "swap_ab\n" + whole, 1, true},
      {"a number with more after it", "record_bits 16.5\n" + whole, 1, true},
      {"a number too large", "last_project 99999999999999999999999\n" + whole, 1, true},
      {"binary bytes", std::string("\x01\xff\x7f swap_ab \x80\x80 \n\0\0\0\n", 20) + whole, 2, true},
      {"cut short inside a line", whole + "midi_in_ch_", 1, true},
      {"cut short, zeros after", whole + std::string(64, '\0'), 1, true},
      {"cut short before the in channels", whole.substr(0, whole.find("midi_in_ch_1 3") + 12), 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings read;
    // The string_view carries the full length, zero bytes included, to the parser.
    EXPECT_EQ(ParseSettings(std::string_view(c.text), read), c.skipped);
    ExpectChangedSettings(read, c.all_kept);
  }
  // A line with two pairs reads both, as older hand-made files had them; a
  // line with one bad pair changes nothing.
  Settings two;
  // The second line holds a bad pair, so it changes nothing at all: record_bits stays 24 even
  // though its own pair reads. The skip count is 1.
  EXPECT_EQ(ParseSettings("swap_ab 1 last_project 4\nrecord_bits 16 record_stems x\n", two), 1);
  EXPECT_EQ(two.swap_ab, 1);
  EXPECT_EQ(two.last_project, 4);
  EXPECT_EQ(two.record_bits, 24);
  EXPECT_EQ(two.record_stems, 0);

  Settings none;
  // The cast selects the const char* overload, which reads null as an empty text.
  EXPECT_EQ(ParseSettings(static_cast<const char*>(nullptr), none), 0);
  EXPECT_EQ(ParseSettings("", none), 0);
  EXPECT_EQ(ParseSettings("# only a comment\n\n", none), 0);
  const Settings defaults;
  // Three empty readings in a row left the record at its defaults.
  EXPECT_EQ(std::memcmp(&none, &defaults, sizeof none), 0);
}

}  // namespace
}  // namespace fent
