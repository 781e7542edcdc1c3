// What the project files carry for modules and modulation plug-ins that are
// not installed: their lines, kept verbatim by the reader and written back by
// the writer, and the module id each missing voice was loaded with. Emptied by
// every project reset, so it always describes the project loaded last.
//
// Threads: interface thread only (reset, load, save).
#pragma once

#include <string>
#include <vector>

#include "core/project/ProjectState.h"

namespace fent {

struct ProjectKeptLines {
  // Per voice, the "param", "sub", "lfo", "lock" and "llock" lines of a voice
  // whose module was not installed, without line ends, in the order read.
  std::vector<std::string> kept_voice_lines[kVoiceCount];
  // "mod" and "modp" lines of a modulation plug-in other than the loaded one.
  std::vector<std::string> kept_mod_lines;
  // Per voice, the module id read from the file when no installed module has
  // it, in full (a registry id keeps only its first 15 characters).
  std::string missing_module_ids[kVoiceCount];

  void Clear();
};

// The one store, beside the one ProjectState.
ProjectKeptLines& KeptProjectLines();

}  // namespace fent
