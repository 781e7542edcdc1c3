// The project file reader: turns a project text back into the ProjectState.
// Starts from the default project, applies every line it understands, holds
// every value to its range (a non-finite number becomes the default), ignores
// what it does not understand, keeps the lines of modules and modulation
// plug-ins that are not installed for the next save, and converts older files
// (the "MIREDUNE" header, kit steps as lane bit masks, positional effect
// lines, "sample_file" lines, route source 11). A name that runs to the end
// of its line (a file, a knob, a module id) is taken as the writer wrote it:
// every byte after the one blank that parts it from the field before. Lines
// may end in carriage returns (another system's line ends), which are
// dropped, so a name an older version wrote with a carriage return at its
// end loads without it.
//
// Threads: interface thread with the engine mutex held for the whole call:
// the reset at the start and the synchronisation at the end replace module
// and effect objects, and the audio thread must not render a half-read
// project.
#pragma once

#include <string>
#include <string_view>

#include "core/project/ProjectState.h"

namespace fent {

// Reads the text into the project without touching an engine. False, with the
// project and the kept lines untouched, when the text is null or empty, its
// first line is empty or does not begin with "FENTROLA" or "MIREDUNE";
// otherwise the project is loaded (every later line is applied or ignored
// line by line) and the result is true.
bool ReadProjectText(const char* text, ProjectState& project);

// True when the text's last line is "end", the line the writer puts last
// (carriage returns, blanks and blank lines after it aside); an "end" line
// anywhere else does not count. A project file without it was cut short (a
// card pulled during a copy, a damaged file system): the reader still loads
// what it holds, and the interface says the file is incomplete.
bool ProjectTextComplete(const char* text);

// The name the project text would load with, from its start alone (the
// writer puts the name second, so a few kilobytes of a file are enough):
// false when the start is no project text (as ReadProjectText refuses it);
// otherwise true with the name of the last "name" line among the whole lines
// of the start (also its last line when whole: the start is the whole text),
// or the default name when there is none.
bool ProjectNameFromStart(std::string_view start, bool whole, std::string& name);

// ReadProjectText, then on success the engine's voices and effect slots are
// brought in line with the loaded ids. The caller holds the engine mutex.
bool LoadProjectText(const char* text, ProjectState& project, AudioEngine& engine);

}  // namespace fent
