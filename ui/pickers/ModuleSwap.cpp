/*
 * Works out how knob slots move when a voice changes module, and applies that to the project.
 * MakeKnobSlotMap matches each old own knob to a new one by name and moves the common knobs to sit
 * after the new module's own knobs. RemapRouteDestination and RemapStepLocks read that map.
 * CommitModuleSwap runs them over every pattern, writes the prepared values and hands the module
 * to the engine, returning the old one for the caller to delete.
 */
#include "ui/pickers/ModuleSwap.h"

#include <algorithm>
#include <cstring>

#include "core/engine/AudioEngine.h"

namespace fent {

namespace {

bool SameName(const char* a, const char* b) {
  return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

}  // namespace

// A null table counts as zero knobs. For example, going from 6 old knobs to 4 new ones, common
// slot 6 maps to 6 - 6 + 4 = 4, and an old knob with no namesake maps to -1. Slots past the common
// block also map to -1.
KnobSlotMap MakeKnobSlotMap(const ParamDesc* old_table, int old_count, const ParamDesc* new_table,
                            int new_count) {
  const int h = old_table ? std::clamp(old_count, 0, kMaxModuleParams) : 0;
  const int m = new_table ? std::clamp(new_count, 0, kMaxModuleParams) : 0;
  KnobSlotMap map;
  for (int k = 0; k < kVoiceParamSlots; ++k) {
    int target = -1;
    if (k < h) {
      for (int j = 0; j < m; ++j) {
        if (SameName(old_table[k].name, new_table[j].name)) {
          target = j;
          break;
        }
      }
    } else if (k - h < kCommonVoiceParamCount) {
      target = k - h + m;
    }
    map.target[k] = static_cast<int8_t>(target);
  }
  return map;
}

int16_t RemapRouteDestination(int16_t code, const KnobSlotMap& map) {
  if (code >= 0 && code < kVoiceParamSlots) return map.target[code];
  // Kit lane destinations belong to the old module's lanes, so they are dropped rather than
  // remapped.
  if (code >= kRouteDestSubBase && code < kRouteDestSubBase + kSubtrackSlots * kSubtrackParamSlots) {
    return kRouteDestNone;
  }
  return code;
}

void RemapStepLocks(uint16_t (&locks)[kLockCount], const KnobSlotMap& map) {
  uint16_t moved[kLockCount];
  std::fill(std::begin(moved), std::end(moved), kLockNone);
  // A lock whose slot maps to -1 is lost. Because the result is built in a separate buffer, a move
  // never overwrites a lock that has not been read yet.
  for (int k = 0; k < kLockCount; ++k) {
    const int target = map.target[k];
    if (locks[k] != kLockNone && target >= 0) moved[target] = locks[k];
  }
  std::memcpy(locks, moved, sizeof moved);
}

Engine* CommitModuleSwap(ProjectState& project, AudioEngine& engine,
                         const PreparedModuleSwap& swap) {
  const int v = swap.voice;
  VoiceParams& params = project.voice[v];
  for (LfoRoute& route : params.lfo) route.dest = RemapRouteDestination(route.dest, swap.map);
  for (int p = 0; p < kPatternCount; ++p) {
    Track& track = project.track[p][v];
    for (Step& step : track.steps) RemapStepLocks(step.locks, swap.map);
    for (auto& lane : track.lanes) {
      // Every lane lock is wiped byte by byte to all-ones, which the tests read back as kLockNone.
      for (Step& step : lane) std::memset(step.locks, 0xFF, sizeof step.locks);
    }
  }
  std::memcpy(params.values, swap.values, sizeof params.values);
  std::memcpy(params.sub_values, swap.sub_values, sizeof params.sub_values);
  CopyText(project.module_id[v], swap.id);
  return engine.SetVoiceEngine(v, swap.registry_index, swap.module);
}

}  // namespace fent
