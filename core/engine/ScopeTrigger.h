// Where a scope snapshot starts in a ring of recent samples: the first rising
// zero crossing found going back from `back` places before the newest entry
// to the oldest, so a steady wave stands still on screen.
//
// Threads: pure function.
#pragma once

namespace fent {

// ring[newest] is the newest of `size` entries. Returns the index (mod size)
// just after the crossing, or the entry `back` places before the newest when
// there is none. Runs every block for every voice, so the walk goes down in
// straight runs (the start to index 0, then the ring's end down) instead of
// wrapping an index per entry.
inline int ScopeTriggerStart(const float* ring, int size, int newest, int back) {
  const int start = ((newest - back) % size + size) % size;
  int remaining = size - back;
  float later = ring[start + 1 == size ? 0 : start + 1];
  int a = start;
  while (remaining > 0) {
    const int run = remaining < a + 1 ? remaining : a + 1;
    const int stop = a - run;
    remaining -= run;
    for (; a > stop; --a) {
      const float x = ring[a];
      if (x <= 0.0f && later > 0.0f) return a + 1 == size ? 0 : a + 1;
      later = x;
    }
    a = size - 1;
  }
  return start;
}

}  // namespace fent
