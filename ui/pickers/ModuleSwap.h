// Putting a new module on a voice while the audio runs, split so that the
// part done under the engine mutex is small and fixed: everything that
// allocates, searches names or runs module code (creating and initialising
// the module, choosing its starting knob values, matching the old module's
// knob names against the new one's) is prepared first, on the interface
// thread without the lock; CommitModuleSwap then rewrites the project records
// the swap changes and exchanges the module pointer.
//
// Threads: interface thread. PrepareKnobSlotMap and the remap helpers are
// pure. CommitModuleSwap is called with the engine mutex held, so the audio
// thread never renders a voice whose knobs, routes or locks belong to one
// module while its pointer names another.
#pragma once

#include <cstdint>

#include "core/module/Engine.h"
#include "core/module/ParamDesc.h"
#include "core/project/ProjectState.h"

namespace fent {

class AudioEngine;

// Where each of the old module's 25 knob slots lands on the new module: its
// own knobs by name (first match among the new module's own knobs), the
// seven common knobs by position after the new module's own ones; -1 where
// the knob has no counterpart.
struct KnobSlotMap {
  int8_t target[kVoiceParamSlots];
};

// old_count and new_count are the modules' own knob counts (each held to
// 0..18 here); a null table counts as no knobs of its own.
KnobSlotMap MakeKnobSlotMap(const ParamDesc* old_table, int old_count, const ParamDesc* new_table,
                            int new_count);

// A route destination after the swap: knob codes follow the map, kit-lane
// codes are cleared (the lanes belong to the old module), pitch, amplitude,
// none and any other code stay.
int16_t RemapRouteDestination(int16_t code, const KnobSlotMap& map);

// A step's 25 lock slots after the swap: each lock moves to its knob's new
// slot (a later slot wins a shared target); locks of knobs without a
// counterpart are dropped.
void RemapStepLocks(uint16_t (&locks)[kLockCount], const KnobSlotMap& map);

// Everything the swap writes, ready before the lock is taken.
struct PreparedModuleSwap {
  int voice = 0;
  int registry_index = -1;
  Engine* module = nullptr;  // created and initialised; the engine owns it after the commit
  float values[kVoiceParamSlots] = {};
  float sub_values[kSubtrackSlots][kSubtrackParamSlots] = {};
  KnobSlotMap map = {};
  char id[16] = {};
};

// The work under the engine mutex: routes and step locks of the voice (all
// 16 patterns) remapped, its kit-lane locks cleared, its knob and kit values
// and module id written, and the module installed. Returns the previous
// module, which the caller deletes after releasing the mutex.
Engine* CommitModuleSwap(ProjectState& project, AudioEngine& engine,
                         const PreparedModuleSwap& swap);

}  // namespace fent
