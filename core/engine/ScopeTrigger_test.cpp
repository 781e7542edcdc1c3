// Where the scope snapshot starts: the first rising zero crossing going back
// from `back` entries before the newest, across the ring's wrap.
#include <gtest/gtest.h>

#include <vector>

#include "core/engine/ScopeTrigger.h"

namespace fent {
namespace {

TEST(ScopeTrigger, StartTable) {
  const struct {
    const char* name;
    std::vector<float> ring;
    int newest;
    int back;
    int start;
  } cases[] = {
      // Crossing 3 -> 4 lies back 4 from newest 7: the walk starts there.
      {"at the start", {1, 1, 1, -1, 1, 1, 1, 1}, 7, 4, 4},
      // Crossings newer than the start point are not taken.
      {"only older ones", {-1, 1, 1, 1, 1, -1, 1, 1}, 7, 4, 1},
      // The walk wraps below index 0 to the end of the ring.
      {"across the wrap", {1, 1, 1, 1, 1, -1, 1, 1}, 2, 1, 6},
      // Zero counts as the low side, not the high one.
      {"zero then positive", {0, 0.5f, 0, 0, 0, 0, 0, 0}, 7, 2, 1},
      {"none: the start", {0, 0, 0, 0, 0, 0, 0, 0}, 5, 3, 2},
      {"none, start across the wrap", {0, 0, 0, 0, 0, 0, 0, 0}, 1, 3, 6},
      // The oldest entry and the one after it are the last pair tried.
      {"the oldest pair", {1, 1, 1, 1, 1, 1, 1, -1}, 6, 2, 0},
      {"back of the whole ring", {-1, 1, 1, 1, 1, 1, 1, 1}, 7, 8, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScopeTriggerStart(c.ring.data(), static_cast<int>(c.ring.size()), c.newest, c.back),
              c.start)
        << c.name;
  }
}

}  // namespace
}  // namespace fent
