// The project file writer: the whole project as line-oriented text ("mrd"):
// a header line "FENTROLA 1", one lower-case key line per setting, "end".
// Knob values are stored by knob name (NAME|VALUE), so a file stays readable
// when a module gains or loses knobs; the lines of modules and modulation
// plug-ins that are not installed are written back as they were read.
// Names are written as they are, after one blank, and read back byte for
// byte. No value breaks a line: a line whose name (a sample or picture file,
// a module id, a plug-in's knob name, a kept line) holds a line feed or a
// carriage return is left out and logged; any other control character is
// written as it is. The project name is written with its control characters
// as blanks, and half a character an earlier cut left at a name's end is not
// written back.
//
// Threads: interface thread, without the engine mutex, while the audio thread
// renders and may write knob values, mixer levels and pans, route-0 depths
// and live-recorded steps; every such value is read whole (SharedLoad), so a
// file written during playback holds, per value, its old or its new value.
#pragma once

#include <string>

#include "core/project/ProjectState.h"

namespace fent {

// The whole file text. Changes nothing and cannot fail.
std::string SaveProjectText(const ProjectState& project);

// A float as the file writes it: six significant digits, no trailing zeros
// ("0.5", "0.15", "120", "1e-05").
std::string ProjectFloatText(float value);
// The same appended to `text`.
void AppendProjectFloat(std::string& text, float value);

}  // namespace fent
