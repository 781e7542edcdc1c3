/*
 * Builds a module's knob and kit-knob name lists once and answers name lookups from them. Build
 * fills both NameLists from the registry descriptors and then calls Index. Find relies on that
 * order: the map's keys are string_views into names, so names must not change between Index and
 * any later lookup.
 */
#include "core/project/VoiceKnobNames.h"

#include "core/module/Engine.h"
#include "core/project/ProjectState.h"
#include "core/project/VoiceParamsReset.h"
#include "core/registry/EngineRegistry.h"

namespace fent {

void VoiceKnobNames::NameList::Clear() {
  names.clear();
  first.clear();
  index.clear();
  hint = -1;
}

void VoiceKnobNames::NameList::Index() {
  first.assign(names.size(), false);
  for (size_t i = 0; i < names.size(); ++i) {
    // emplace keeps the first index of a repeated name. first marks only those entries, so the
    // fast path in Find never returns a later duplicate.
    first[i] = index.emplace(std::string_view(names[i]), static_cast<int>(i)).second;
  }
}

int VoiceKnobNames::NameList::Find(std::string_view name) {
  // After Clear, hint is -1 and the first guess is entry 0. After finding entry 4, entry 5 is
  // tried before the map.
  const size_t next = static_cast<size_t>(hint + 1);
  if (next < names.size() && first[next] && names[next] == name) {
    hint = static_cast<int>(next);
    return hint;
  }
  const auto found = index.find(name);
  if (found == index.end()) return -1;
  hint = found->second;
  return hint;
}

void VoiceKnobNames::Build(int module_index) {
  knobs_.Clear();
  subs_.Clear();
  // Holds one start offset per sub-track plus the end. For example, sub-tracks of 3 and 2 knobs
  // give {0, 3, 5}.
  sub_start_.assign(1, 0);
  sub_track_.clear();
  const int count = EngineParamCount(module_index);
  for (int i = 0; i < count; ++i) knobs_.names.push_back(SavedParamName(EngineParamDesc(module_index, i), i));
  Engine* module = EnginePrototype(module_index);
  const int subtracks = ModuleSubtrackCount(module);
  for (int s = 0; s < subtracks; ++s) {
    const int knobs = ModuleSubtrackParamCount(module, s);
    const ParamDesc* table = module->SubtrackParams(s);
    for (int k = 0; k < knobs; ++k) {
      subs_.names.push_back(SavedParamName(table[k], k));
      sub_track_.push_back(s);
    }
    sub_start_.push_back(static_cast<int>(subs_.names.size()));
  }
  knobs_.Index();
  subs_.Index();
}

bool VoiceKnobNames::FindSub(std::string_view name, int* s, int* k) {
  const int i = subs_.Find(name);
  if (i < 0) return false;
  const int track = sub_track_[static_cast<size_t>(i)];
  if (s != nullptr) *s = track;
  // With starts {0, 3, 5}, list entry 4 is on sub-track 1 and gives k = 4 - 3 = 1.
  if (k != nullptr) *k = i - sub_start_[static_cast<size_t>(track)];
  return true;
}

}  // namespace fent
