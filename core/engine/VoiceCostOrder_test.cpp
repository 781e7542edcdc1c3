/*
 * Checks both cost-order helpers: table cases for the job order, where an all-zero cost row must
 * reproduce the fixed render order unchanged, and spot values for the quarter-way blend.
 */
#include "core/engine/VoiceCostOrder.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/engine/AudioEngine.h"

namespace fent {
namespace {

struct OrderCase {
  const char* what;
  std::vector<uint32_t> cost;  // per voice
  std::vector<int> expected;   // voice of each job
};

TEST(VoiceCostOrder, CostliestVoicesFirstAndTiesKeepTheFixedOrder) {
  // In the third case voices 1 and 5 tie at 50, so 5 goes first because it precedes 1 in the fixed
  // order.
  const OrderCase cases[] = {
      {"untimed rack keeps the fixed order", std::vector<uint32_t>(10, 0),
       {3, 2, 5, 0, 1, 4, 7, 6, 8, 9}},
      {"one heavy voice rendered last in the fixed order goes first",
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 900},
       {9, 3, 2, 5, 0, 1, 4, 7, 6, 8}},
      {"silent voices cheapest, sounding ones by cost",
       {0, 50, 0, 40, 0, 50, 0, 0, 70, 0},
       {8, 5, 1, 3, 2, 0, 4, 7, 6, 9}},
  };
  for (const OrderCase& c : cases) {
    int order[kVoiceCount];
    OrderVoicesByCost(c.cost.data(), kVoiceRenderOrder, kVoiceCount, order);
    EXPECT_EQ(std::vector<int>(order, order + kVoiceCount), c.expected) << c.what;
  }
}

TEST(VoiceCostOrder, OneSlowBlockMovesTheAverageAQuarterOfTheWay) {
  EXPECT_EQ(BlendVoiceCost(1000, 1000), 1000u);
  // (3 x 1000 + 5000) / 4 = 2000.
  EXPECT_EQ(BlendVoiceCost(1000, 5000), 2000u);
  EXPECT_EQ(BlendVoiceCost(0, 1000000000u), 250000000u);
  // 3 x 10^9 + 10^9 exceeds the uint32 range, so the sum must be formed in 64 bits.
  EXPECT_EQ(BlendVoiceCost(1000000000u, 1000000000u), 1000000000u);  // no overflow
}

}  // namespace
}  // namespace fent
