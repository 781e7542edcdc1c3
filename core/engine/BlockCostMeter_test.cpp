#include "core/engine/BlockCostMeter.h"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>

namespace fent {
namespace {

int64_t g_clock = 0;
int64_t FakeClock() { return g_clock; }

// Begin/End measure the clock's advance plus the other threads' share; the
// average moves a quarter of the way to each cost; costs are held to 0..1 s.
TEST(BlockCostMeter, MeasuresBlocksAndAveragesThemAQuarterAtATime) {
  struct Case {
    int64_t advance;
    int64_t elsewhere;
    int64_t last;
    int64_t average;
  };
  const Case cases[] = {
      {400000, 0, 400000, 100000},         // 0 + (400000 - 0) / 4
      {400000, 0, 400000, 175000},         // 100000 + 300000 / 4
      {100000, 300000, 400000, 231250},    // the workers' share counts
      {0, 0, 0, 173438},                   // an idle block pulls it down
      {-50, 0, 0, 130079},                 // a clock that steps back: 0
      {3000000000, 0, 1000000000, 250097559},  // held to a second
  };
  BlockCostMeter meter(&FakeClock);
  g_clock = 1000;
  for (const Case& c : cases) {
    meter.Begin();
    g_clock += c.advance;
    EXPECT_EQ(meter.End(c.elsewhere), c.last) << c.advance;
    EXPECT_EQ(meter.last_ns(), c.last);
    EXPECT_EQ(meter.average_ns(), c.average) << c.advance;
  }
  meter.Reset();
  EXPECT_EQ(meter.average_ns(), 0);
}

// The typical cost is the lower median of the last eight: it rises above a
// level only when five of them did, so a few stalled blocks do not move it.
TEST(BlockCostMeter, TypicalCostIsTheMedianOfTheLastEight) {
  struct Case {
    int64_t cost;
    int times;
    int64_t typical;
  };
  const Case cases[] = {
      {100, 1, 100},
      {5000, 1, 100},      // of two, the lower
      {200, 1, 200},
      {400000, 5, 400000},  // eight recorded now
      {3200000, 4, 400000}, // four stalled blocks of eight
      {3200000, 1, 3200000},// five
      {1000, 3, 3200000},   // the oldest drop out: five dear ones remain
      {1000, 1, 1000},
  };
  BlockCostMeter meter(&FakeClock);
  EXPECT_EQ(meter.typical_ns(), 0);
  int n = 0;
  for (const Case& c : cases) {
    for (int k = 0; k < c.times; ++k) meter.Add(c.cost);
    EXPECT_EQ(meter.typical_ns(), c.typical) << "case " << n;
    ++n;
  }
  meter.Reset();
  EXPECT_EQ(meter.typical_ns(), 0);
}

// The default clock is the thread's processor time: it moves while the
// thread works and stands while it sleeps.
TEST(BlockCostMeter, ThreadProcessorClockCountsWorkNotSleep) {
  const int64_t t0 = ThreadCpuNs();
  volatile uint32_t x = 1;
  for (int i = 0; i < 2000000; ++i) x = x * 1664525u + 1013904223u;
  const int64_t t1 = ThreadCpuNs();
  EXPECT_GT(t1, t0);
  timespec pause{0, 30000000};  // 30 ms asleep
  nanosleep(&pause, nullptr);
  EXPECT_LT(ThreadCpuNs() - t1, 20000000);
}

}  // namespace
}  // namespace fent
