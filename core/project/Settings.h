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

// Applies the "key value" pairs of a settings.cfg text to the record; keys not
// in the text keep their values. Reading stops at the first value that is not
// an integer; a non-finite value ("nan", "inf") resets that one setting to its
// default and reading goes on. Values are held to their ranges.
void ParseSettings(const char* text, Settings& settings);

// The whole settings.cfg text (28 settings).
std::string SettingsText(const Settings& settings);

}  // namespace fent
