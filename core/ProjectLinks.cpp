#include "core/ProjectLinks.h"

#include <cstring>

namespace fent {
namespace {

// HOOK(effects): until the effect registry is in the tree, the project knows
// the five effect ids but none of their knobs. Replace the bodies below with
// FindFx / FxRegistry / ResetFxSlot when it lands.
const char* const kFxIds[] = {"clouds", "delay", "reverb", "ensemble", "shift"};
constexpr int kFxTypeCount = 5;

}  // namespace

int ProjectFindFx(const char* id) {
  if (id == nullptr) return -1;
  for (int i = 0; i < kFxTypeCount; ++i) {
    if (std::strcmp(kFxIds[i], id) == 0) return i;
  }
  return -1;
}

const char* ProjectDefaultFxId(int slot) {
  if (slot == 0) return "clouds";
  if (slot == 1) return "delay";
  return "reverb";
}

int ProjectFxIndexOfSlot(const FxSlotState* slots, int slot) {
  char id[sizeof slots[slot].id + 1];
  std::memcpy(id, slots[slot].id, sizeof slots[slot].id);
  id[sizeof slots[slot].id] = '\0';
  const int found = ProjectFindFx(id);
  return found >= 0 ? found : ProjectFindFx(ProjectDefaultFxId(slot));
}

const char* ProjectFxId(int type) {
  return (type >= 0 && type < kFxTypeCount) ? kFxIds[type] : "";
}

int ProjectFxParamCount(int) { return 0; }

const ParamDesc* ProjectFxParams(int) { return nullptr; }

void ProjectResetFxSlot(FxSlotState& slot, int type) {
  CopyText(slot.id, ProjectFxId(type));
  const int count = ProjectFxParamCount(type);
  const ParamDesc* params = ProjectFxParams(type);
  for (int k = 0; k < kFxParamSlots; ++k) {
    slot.params[k] = k < count ? params[k].default_value : 0.0f;
  }
}

// HOOK(plug-ins): until the plug-in loader is in the tree, no modulation
// plug-in is ever loaded. Wire these to ModulationPlugin / ModulationPluginId
// (holding the counts to 8 sections and 18 parameters) when it lands.
bool ProjectModPluginLoaded() { return false; }
const char* ProjectModPluginId() { return ""; }
int ProjectModSectionCount() { return 0; }
int ProjectModSectionParamCount(int) { return 0; }
const ParamDesc* ProjectModSectionParams(int) { return nullptr; }

}  // namespace fent
