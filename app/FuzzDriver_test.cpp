/*
 * Checks the fuzz driver's budget parsing, its quit timing and frame count, its button toggling
 * against a generator rerun independently, and its swap and play cadence.
 */
#include "app/FuzzDriver.h"

#include <gtest/gtest.h>

#include "tests/support/StepUntil.h"

namespace fent {
namespace {

TEST(FuzzDriver, BudgetParsing) {
  EXPECT_EQ(ParseFuzzBudget(nullptr), 0);
  EXPECT_EQ(ParseFuzzBudget(""), 0);
  EXPECT_EQ(ParseFuzzBudget("abc"), 0);
  EXPECT_EQ(ParseFuzzBudget("-5"), 0);
  EXPECT_EQ(ParseFuzzBudget("0"), 0);
  EXPECT_EQ(ParseFuzzBudget("401"), 401);
  // strtol stops at the first non-digit, so the leading 12 counts.
  EXPECT_EQ(ParseFuzzBudget("12x"), 12);
}

TEST(FuzzDriver, BudgetOfOneQuitsAtOnceAndZeroDoesNothing) {
  FuzzState zero;
  EXPECT_FALSE(FuzzStep(zero, true).active);
  FuzzState one;
  one.budget = 1;
  const FuzzFrame f = FuzzStep(one, true);
  EXPECT_TRUE(f.quit);
  EXPECT_FALSE(f.swap);
}

// A budget of 5 fuzzes at old budgets 5, 4, 3 and 2, and then budget 1 quits, which makes four
// frames.
TEST(FuzzDriver, BudgetOfNGivesNMinusOneFuzzedFrames) {
  FuzzState s;
  s.budget = 5;
  int frames = 0;
  for (int i = 0; i < 10; ++i) {
    const FuzzFrame f = FuzzStep(s, false);
    if (f.quit) break;
    ASSERT_TRUE(f.active);
    ++frames;
  }
  EXPECT_EQ(frames, 4);
}

TEST(FuzzDriver, ButtonsFollowTheGeneratorAndToggle) {
  FuzzState s;
  s.budget = 100;
  uint32_t x = 12345;
  bool down[15] = {};
  for (int frame = 0; frame < 20; ++frame) {
    const FuzzFrame f = FuzzStep(s, false);
    for (int i = 0; i < 3; ++i) {
      // The generator is recomputed here rather than through FuzzNext, so any change to its
      // constants fails this test.
      x = x * 1664525u + 1013904223u;
      const int b = static_cast<int>((x >> 16) % 15u);
      down[b] = !down[b];
      EXPECT_EQ(f.button[i], b);
      EXPECT_EQ(f.down[i], down[b]);
    }
  }
}

TEST(FuzzDriver, SwapEveryFortiethFrameAndPlayEveryFourHundredth) {
  FuzzState s;
  s.budget = 401;
  FuzzFrame first = FuzzStep(s, true);
  EXPECT_TRUE(first.swap);  // 401 mod 40 == 1
  EXPECT_TRUE(first.play);  // 401 mod 400 == 1
  int swaps = 0, plays = 0;
  bool quit = false;
  // The first frame used old budget 401, and the rest run old budgets 400 down to 2. The loop is
  // capped at twice the budget, so a driver that never quits fails instead of hanging.
  ASSERT_TRUE(testing::StepUntil("the budget of 401 frames to run out", 2 * 401, [&] { return quit; }, [&] {
    const FuzzFrame f = FuzzStep(s, true);
    quit = f.quit;
    if (quit) return;
    swaps += f.swap;
    plays += f.play;
  }));
  EXPECT_EQ(swaps, 9);  // old budgets 361, 321, ..., 41
  EXPECT_EQ(plays, 0);
  FuzzState no_swap;
  no_swap.budget = 401;
  EXPECT_FALSE(FuzzStep(no_swap, false).swap);
}

}  // namespace
}  // namespace fent
