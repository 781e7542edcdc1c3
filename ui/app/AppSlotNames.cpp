// What each project slot holds, and the save that asks before it writes
// over another project.
//
// A save into a slot replaces the file whole, so a save into a slot that
// holds some other project loses it: SAVE SLOT and SELECT+B save at once
// only into an empty slot or into the project's own (the slot it was loaded
// from or last saved to), and otherwise ask first, naming what the slot
// holds. Names cannot tell projects apart (every new project is UNTITLED),
// so the question goes by slot, not by name.
//
// Main thread only. Naming a slot reads the start of its file alone; what
// was read is kept per slot until the SYS page opens again or the slot is
// saved or loaded, so the page draws from memory.
#include <cstdio>
#include <string>

#include "ui/app/App.h"

namespace fent {

namespace {

const SlotSummary kOutOfRange{SlotSummary::kUnreadable, ""};

}  // namespace

const SlotSummary& App::SlotHolds(int slot) {
  if (slot < 0 || slot >= kSlotCount) return kOutOfRange;
  std::optional<SlotSummary>& kept = slot_summaries[slot];
  if (!kept) kept = ReadSlotSummary(SlotPath(slot));
  return *kept;
}

void App::ForgetSlotSummaries() {
  for (std::optional<SlotSummary>& kept : slot_summaries) kept.reset();
}

void App::SaveSlotAsking(int slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  if (slot == slot_loaded_from || slot == slot_saved_to) {
    SaveSlot(slot);
    return;
  }
  // Read afresh: the question must go by what the slot holds now.
  slot_summaries[slot].reset();
  const SlotSummary& holds = SlotHolds(slot);
  if (holds.kind == SlotSummary::kEmpty) {
    SaveSlot(slot);
    return;
  }
  char number[8];
  std::snprintf(number, sizeof number, "%02d", slot + 1);
  std::string what;
  if (holds.kind == SlotSummary::kUnreadable) what = " CANNOT BE READ";
  else if (holds.name.empty()) what = " HOLDS A PROJECT";
  else what = " HOLDS " + holds.name;
  Ask(std::string("SLOT ") + number + what + " - SAVE OVER IT?", "SAVE", "CANCEL", [this, slot] { SaveSlot(slot); });
}

void App::ProjectReplaced(int loaded_from) {
  slot_loaded_from = loaded_from;
  slot_saved_to = -1;
  song_rows_kept = 0;
  if (loaded_from >= 0 && loaded_from < kSlotCount) slot_summaries[loaded_from].reset();
}

void App::ProjectSavedTo(int slot) {
  slot_saved_to = slot;
  if (slot >= 0 && slot < kSlotCount) slot_summaries[slot].reset();
}

}  // namespace fent
