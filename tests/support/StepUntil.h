// Stepping a test's subject on the test's own thread (a tap, a rendered
// block, a frame of the App) until it reaches a state: a slot chosen, a
// list row highlighted, a tick reached. Code that works gets there in a
// known, small number of steps; the bound lies well beyond that and only
// turns code that never will (a question that stays open, a clock that
// stands still) into a failure that names what was awaited, at once,
// instead of a test that hangs until the suite's time limit.
//
// Nothing here waits for another thread: that is HandOff.h.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

namespace fent::testing {

// Success once `done()` holds, calling `step()` between looks, at most
// `most_steps` times; otherwise a failure saying what it waited for
// (`what`, e.g. "slot 03 to be chosen").
template <typename Done, typename Step>
::testing::AssertionResult StepUntil(std::string_view what, int most_steps, Done&& done, Step&& step) {
  for (int steps = 0; steps < most_steps; ++steps) {
    if (done()) return ::testing::AssertionSuccess();
    step();
  }
  if (done()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited for " << what << "; not reached after " << most_steps
                                       << " steps";
}

}  // namespace fent::testing
