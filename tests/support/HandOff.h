// Waiting in a test for another thread's hand-off: a count it moves, a flag
// it clears, bytes it writes. The wait ends when the hand-off has come,
// however late a busy machine or an emulator runs the other thread, so a
// test decides from what was handed over, never from how soon it came.
//
// The guard is no timing check: it only turns a hand-off that will never
// come (the code under test is broken) into a failed expectation that names
// what was awaited, instead of a suite that hangs, and it lies far beyond
// any delay that load causes.
//
// Threads: called on the test's own thread; `done` and `step` run there.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

namespace fent::testing {

inline constexpr std::chrono::seconds kHandOffGuard{120};

// Success once `done` holds; `step` runs between looks (to render a block
// that drains a queue, say). A failure saying what it waited for (`what`,
// e.g. "the writer thread to drain the ring") only when the guard ran out.
inline ::testing::AssertionResult WaitForHandOff(std::string_view what, const std::function<bool()>& done,
                                                 const std::function<void()>& step = [] {}) {
  const auto guard = std::chrono::steady_clock::now() + kHandOffGuard;
  for (int looks = 0;; ++looks) {
    if (done()) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= guard) {
      if (done()) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << "waited " << kHandOffGuard.count() << " s for " << what << "; it never came";
    }
    step();
    // A few quick looks for a hand-off already on its way, then sleeps that
    // leave the processor to the thread being waited for.
    if (looks < 64) {
      std::this_thread::yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

}  // namespace fent::testing
