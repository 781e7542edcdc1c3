// Loads the plug-ins: every shared object in the sub-folders of the base
// directory's plugins/ folder. Their modules go into the module registry;
// their extension objects (at most four, the first being the modulation
// plug-in) are kept here. Libraries, kept extensions, host blocks and
// interned strings all stay for the program's life.
//
// Threads: LoadPlugins runs once on the main thread before the audio engine
// and the other threads exist. Afterwards the lists never change and any
// thread reads them without a lock. InternString is main-thread only.
#pragma once

#include <string>
#include <vector>

#include "core/io/PluginExtension.h"

namespace fent {

constexpr int kMaxPluginExtensions = 4;

struct PluginExtensionSlot {
  const char* id;             // interned
  PluginExtension* object;    // started, never destroyed
};

// Loads every plug-in below base + "/plugins" and logs one line per shared
// object. Returns the number of modules registered plus extensions kept.
int LoadPlugins(const std::string& base);

// The first kept extension (the modulation plug-in), or null.
PluginExtension* ModulationPlugin();
// Its id, or "" when none was kept.
const char* ModulationPluginId();
// The kept extensions in load order.
const std::vector<PluginExtensionSlot>& PluginExtensionList();

// A heap copy of text kept for the program's life; returns its characters.
const char* InternString(const std::string& text);

}  // namespace fent
