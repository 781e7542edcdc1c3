/*
 * Answers the project code's questions about the modulation plug-in, taking it from a test
 * override while one is set and from the loader otherwise. Every query goes through Plugin(), so
 * the override switches every answer at once, and counts are held to the slot limits.
 */
#include "core/project/ProjectModPlugin.h"

#include "core/io/PluginLoader.h"

namespace fent {
namespace {

struct Override {
  bool active = false;
  PluginExtension* plugin = nullptr;
  const char* id = "";
};

Override& TheOverride() {
  static Override o;
  return o;
}

PluginExtension* Plugin() {
  if (TheOverride().active) return TheOverride().plugin;
  return ModulationPlugin();
}

}  // namespace

void OverrideProjectModPlugin(PluginExtension* plugin, const char* id) {
  TheOverride() = Override{true, plugin, id != nullptr ? id : ""};
}

void ClearProjectModPluginOverride() { TheOverride() = Override{}; }

bool ProjectModPluginLoaded() { return Plugin() != nullptr; }

const char* ProjectModPluginId() {
  // An active override with no plug-in reports no id, whatever id it was given.
  if (TheOverride().active) return TheOverride().plugin != nullptr ? TheOverride().id : "";
  const char* id = ModulationPluginId();
  return id != nullptr ? id : "";
}

int ProjectModSectionCount() {
  PluginExtension* plugin = Plugin();
  if (plugin == nullptr) return 0;
  const int count = plugin->SectionCount();
  // A plug-in reporting 12 sections yields 8, and a negative count yields 0.
  return count < 0 ? 0 : (count > kModPluginSectionSlots ? kModPluginSectionSlots : count);
}

int ProjectModSectionParamCount(int section) {
  PluginExtension* plugin = Plugin();
  if (plugin == nullptr || section < 0 || section >= ProjectModSectionCount()) return 0;
  const int count = plugin->SectionParamCount(section);
  if (count <= 0 || plugin->SectionParams(section) == nullptr) return 0;
  return count > kModPluginParamSlots ? kModPluginParamSlots : count;
}

const ParamDesc* ProjectModSectionParams(int section) {
  // A nonzero count proves that both the plug-in and its table exist.
  if (ProjectModSectionParamCount(section) == 0) return nullptr;
  return Plugin()->SectionParams(section);
}

}  // namespace fent
