// Where a scope snapshot starts in a ring of recent samples: the first rising
// zero crossing found going back from `back` places before the newest entry
// to the oldest, so a steady wave stands still on screen.
//
// Threads: pure function.
#pragma once

namespace fent {

// ring[newest] is the newest of `size` entries. Returns the index (mod size)
// just after the crossing, or the entry `back` places before the newest when
// there is none.
inline int ScopeTriggerStart(const float* ring, int size, int newest, int back) {
  for (int i = newest - back; i > newest - size; --i) {
    const int a = (i % size + size) % size;
    const int b = (a + 1) % size;
    if (ring[a] <= 0.0f && ring[b] > 0.0f) return b;
  }
  return ((newest - back) % size + size) % size;
}

}  // namespace fent
