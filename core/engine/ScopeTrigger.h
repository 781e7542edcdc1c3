// Where a scope snapshot starts in a ring of recent samples: the first rising
// zero crossing found going back from `back` places before the newest entry
// to the oldest, so a steady wave stands still on screen.
//
// Threads: pure function.
#pragma once

namespace fent {

// ring[newest] is the newest of `size` entries. Returns the index (mod size)
// just after the crossing, or the entry `back` places before the newest when
// there is none. Runs every block for every voice, so the walk keeps one
// index and wraps it by hand instead of taking a remainder per entry.
inline int ScopeTriggerStart(const float* ring, int size, int newest, int back) {
  const int start = ((newest - back) % size + size) % size;
  int a = start;
  int b = a + 1 == size ? 0 : a + 1;
  float later = ring[b];
  for (int n = size - back; n > 0; --n) {
    const float x = ring[a];
    if (x <= 0.0f && later > 0.0f) return b;
    later = x;
    b = a;
    a = a == 0 ? size - 1 : a - 1;
  }
  return start;
}

}  // namespace fent
