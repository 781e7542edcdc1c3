// The project code's window on the loaded modulation plug-in: its id and its
// parameter sections, with counts already held to what a project stores (8
// sections of 18 parameters) and a null table counted as 0, so callers can
// index without further checks.
//
// Threads: interface thread (reset, load, save); the plug-in list does not
// change after start-up.
#pragma once

#include "core/ParamDesc.h"

namespace fent {

bool ProjectModPluginLoaded();
const char* ProjectModPluginId();              // "" when none
int ProjectModSectionCount();                  // 0..8
int ProjectModSectionParamCount(int section);  // 0..18
const ParamDesc* ProjectModSectionParams(int section);

}  // namespace fent
