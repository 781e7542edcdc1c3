/*
 * Parses the fuzz budget and advances a linear congruential generator that picks three buttons to
 * toggle in each fuzzed frame.
 */
#include "app/FuzzDriver.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace fent {

long ParseFuzzBudget(const char* text) {
  if (!text) return 0;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  // On overflow, a huge positive number clamps to LONG_MAX and a huge negative one gives 0.
  if (errno == ERANGE) return v > 0 ? LONG_MAX : 0;
  return v > 0 ? v : 0;
}

uint32_t FuzzNext(uint32_t x) { return x * 1664525u + 1013904223u; }

FuzzFrame FuzzStep(FuzzState& state, bool swap_enabled) {
  FuzzFrame frame;
  if (state.budget < 1) return frame;
  frame.active = true;
  if (state.budget == 1) {
    frame.quit = true;
    return frame;
  }
  for (int i = 0; i < 3; ++i) {
    state.rng = FuzzNext(state.rng);
    // The generator's high bits pick one of the 15 buttons, 0..14, and each pick flips that
    // button's held state.
    const int b = static_cast<int>((state.rng >> 16) % 15u);
    state.down[b] = !state.down[b];
    frame.button[i] = b;
    frame.down[i] = state.down[b];
  }
  const long old = state.budget;
  state.budget = old - 1;
  // The test uses the budget from before the decrement. With a budget of 401, the old values 401,
  // 361, ..., 41 swap, and 401 alone also plays.
  if (old % 40 == 1 && swap_enabled) {
    state.rng = FuzzNext(state.rng);
    frame.swap = true;
    frame.swap_seed = state.rng;
    frame.play = (old % 400 == 1);
  }
  return frame;
}

}  // namespace fent
