// The project code's window on the loaded modulation plug-in: its id and its
// parameter sections, with counts already held to what a project stores (8
// sections of 18 parameters) and a null table counted as 0, so callers can
// index without further checks. Without a plug-in loader in the build no
// modulation plug-in is ever loaded.
//
// Threads: interface thread (reset, load, save); the plug-in list does not
// change after start-up.
#pragma once

#include "core/module/ParamDesc.h"
#include "core/io/PluginExtension.h"

namespace fent {

constexpr int kModPluginSectionSlots = 8;
constexpr int kModPluginParamSlots = 18;

bool ProjectModPluginLoaded();
const char* ProjectModPluginId();              // "" when none
int ProjectModSectionCount();                  // 0..8
int ProjectModSectionParamCount(int section);  // 0..18
const ParamDesc* ProjectModSectionParams(int section);

// Tests and tools: answer with this plug-in (null: none loaded) and id
// instead of the loader's, until cleared.
void OverrideProjectModPlugin(PluginExtension* plugin, const char* id);
void ClearProjectModPluginOverride();

}  // namespace fent
