// The label of a modulation destination code of a voice, as the VOICE page
// shows it in its route grid and detail panel.
//
// Main thread (reads the voice's module metadata).
#pragma once

#include <string>

namespace fent {

class AudioEngine;

// 101 "AMP", 100 "PITCH", a knob of the voice its name, a kit-lane knob the
// lane's short name, a space and the knob's short name; anything else "---".
std::string ParamDisplayName(AudioEngine& engine, int voice, int code);

}  // namespace fent
