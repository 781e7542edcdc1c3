// The five effect types and the lookups that map a project's effect ids to
// them. The registry is constant data: any thread may read it.
// ResetFxSlot writes a project slot; the interface calls it (under the engine
// mutex when the slot is live), the project reset and reader likewise.
#pragma once

#include <span>

#include "core/fx/FxDescriptor.h"

namespace fent {

struct FxSlotState;

constexpr int kFxTypeCount = 5;

// Rows in type order: 0 clouds, 1 delay, 2 reverb, 3 ensemble, 4 shift.
std::span<const FxDescriptor> FxRegistry();

// Index of the row whose id equals id exactly, or -1 (also for null).
int FindFx(const char* id);
// "clouds" for slot 0, "delay" for slot 1, "reverb" for slot 2 and beyond.
const char* DefaultFxId(unsigned slot);
// The row of the effect slots[slot] names, or of the slot's default effect
// when the id names none. The id is read within its 16 bytes.
int FxIndexOfSlot(const FxSlotState* slots, int slot);
// Puts effect type's id (at most 15 characters) and knob defaults into slot,
// zeros after them. Returns the full id's length, or -1 (slot untouched)
// when type is not a registry row.
int ResetFxSlot(FxSlotState& slot, int type);

}  // namespace fent
