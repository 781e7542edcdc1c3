// The built-in demo project "FIRST LIGHT": a two-pattern, five-row song over
// the ten default modules. Knobs are set by name, so the demo follows the
// descriptors the modules publish; a name a module lacks is skipped.
//
// Threads: interface thread with the engine mutex held, like a project reset.
#pragma once

#include "core/project/ProjectState.h"

namespace fent {

// Builds the demo into the project from a fresh reset, without touching an
// engine (the demo keeps the default modules and effects).
void BuildDemoProject(ProjectState& project);

// BuildDemoProject after ResetProject with the engine. The caller holds the
// engine mutex.
void LoadDemoProject(ProjectState& project, AudioEngine& engine);

// Sets the voice's list knob of that name to the option with that label
// (every matching option, so the last one wins); nothing when the knob or the
// label is not found.
void SetParamOption(ProjectState& project, int voice, const char* knob, const char* label);

// Sets the voice's knob of that name; nothing when it has none.
void SetParamByName(ProjectState& project, int voice, const char* knob, float value);

}  // namespace fent
