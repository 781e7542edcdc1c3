// The fuzz run: for a budget of N frames the program presses and releases
// three pseudo-random buttons per frame, N - 1 times, then shuts down in
// order. With FENTROLA_FUZZ_SWAP set, every 40th fuzzed frame also swaps a
// module or an effect at random and every 400th starts the transport.
#pragma once

#include <cstdint>

namespace fent {

// Budget from the variable's text: a base-10 integer; anything else (or a
// negative number) gives 0, which fuzzes nothing.
long ParseFuzzBudget(const char* text);

struct FuzzState {
  long budget = 0;
  uint32_t rng = 12345;
  bool down[15] = {};  // per button: pressed by the fuzzer and not yet released
};

struct FuzzFrame {
  bool active = false;  // the driver ran this frame (budget was 1 or more)
  bool quit = false;    // the budget is used up: leave the loop now
  int button[3] = {};
  bool down[3] = {};    // press (true) or release of button[i]
  bool swap = false;    // call the interface's random swap with swap_seed
  uint32_t swap_seed = 0;
  bool play = false;    // push a play event
};

// Advances the generator: x * 1664525 + 1013904223, 32-bit wrap.
uint32_t FuzzNext(uint32_t x);

// One frame of the driver; swap_enabled is whether FENTROLA_FUZZ_SWAP is set.
FuzzFrame FuzzStep(FuzzState& state, bool swap_enabled);

}  // namespace fent
