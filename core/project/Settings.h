// Device settings that belong to the handheld rather than to a project, and
// their file settings.cfg (one "key value" line per setting).
//
// Threads: the program entry creates the one record; the interface thread
// parses settings.cfg into it before the audio device and the MIDI thread
// start, later changes single fields and writes the file at shutdown. The
// audio thread (and the MIDI handling through it) reads fields while it runs.
// Each field is read and written whole (SharedLoad / SharedStore from
// core/SharedValue.h); no consistency across fields is needed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/project/ProjectState.h"

namespace fent {

struct Settings {
  int32_t midi_in_mode = 0;           // older files only: read to convert, never written
  int32_t midi_keys_to_selected = 1;  // unlistened channels play the selected voice
  int32_t midi_in_ch[kVoiceCount] = {};   // 0 off, 1..16, 17 all channels
  int32_t midi_out_ch[kVoiceCount] = {};  // 0 off, 1..16
  int32_t midi_clock_in = 0;
  int32_t midi_clock_out = 1;
  int32_t midi_notes_out = 0;  // older files only: read to convert, never written
  int32_t record_stems = 0;
  int32_t record_bits = 24;    // 16 or 24
  int32_t swap_ab = 0;
  int32_t last_project = 0;    // 0..15
  int32_t reserved = 100;      // set at start-up; neither stored nor read
  int32_t joystick_mod = 1;
};
static_assert(sizeof(Settings) == 31 * sizeof(int32_t));

// Applies the "key value" lines of a settings.cfg text to the record; keys
// not in the text keep their values. The text is read line by line: a line
// that does not read (a value that is not an integer, a key without a value,
// bytes of a file cut short) is skipped and the lines after it are still
// read. Blank lines, lines starting with '#' and a byte-order mark in front
// are passed over without counting. A non-finite value ("nan", "inf")
// resets that one setting to its default. Values are held to their ranges.
// Returns how many lines were skipped (0: the whole text was read).
int ParseSettings(std::string_view text, Settings& settings);
int ParseSettings(const char* text, Settings& settings);  // null reads as empty

// The largest settings.cfg read. The program writes under 2 kB there; a
// larger file is refused unread (its size alone says so), as unreadable, so
// a runaway file can neither hold up the start nor fill the memory.
constexpr int64_t kMaxSettingsBytes = 64 * 1024;

// The whole settings.cfg text (28 settings).
std::string SettingsText(const Settings& settings);

}  // namespace fent
