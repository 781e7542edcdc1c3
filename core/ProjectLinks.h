// The project code's window on two neighbours it does not own: the effect
// registry (effect ids and knob tables) and the loaded modulation plug-in
// (its id and parameter sections). Counts come back already held to what a
// project can store (12 effect knobs, 8 sections of 18 parameters), and a
// null table gives a count of 0, so callers can index without further checks.
//
// Threads: interface thread (reset, load, save, demo); the tables read here do
// not change after start-up.
#pragma once

#include "core/ParamDesc.h"
#include "core/ProjectState.h"

namespace fent {

// Effect registry.
int ProjectFindFx(const char* id);           // type index or -1
const char* ProjectDefaultFxId(int slot);    // "clouds", "delay", "reverb"
int ProjectFxIndexOfSlot(const FxSlotState* slots, int slot);  // falls back to the default
const char* ProjectFxId(int type);
int ProjectFxParamCount(int type);           // 0..12
const ParamDesc* ProjectFxParams(int type);  // null when the count is 0
// Puts effect type into the slot with its knob defaults (others 0).
void ProjectResetFxSlot(FxSlotState& slot, int type);

// Modulation plug-in.
bool ProjectModPluginLoaded();
const char* ProjectModPluginId();              // "" when none
int ProjectModSectionCount();                  // 0..8
int ProjectModSectionParamCount(int section);  // 0..18
const ParamDesc* ProjectModSectionParams(int section);

}  // namespace fent
