// The t generator and its clock: internal rates, locking to an external
// clock, the decision models' statistics, deja-vu repeats and resets.
#include "core/modulation/marbles/MarblesTGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/StepUntil.h"

namespace fent {
namespace {

constexpr float kRate = 2000.0f;

// Runs a t generator sample by sample and keeps its ramps and gates.
struct TRig {
  MarblesRandomStream stream{0x46454E30u};
  MarblesTGenerator t;
  float external[1] = {};
  float master[1] = {};
  float slave[2][1] = {};
  uint8_t gates[2] = {};
  MarblesRamps ramps{external, master, {slave[0], slave[1]}};

  TRig() { t.Init(&stream, kRate); }
  // One sample; returns true on a master tick (the master ramp fell).
  bool Step(bool external_clock = false, uint8_t flags = 0, bool reset = false) {
    const float before = master[0];
    t.Process(external_clock, reset, &flags, ramps, gates, 1);
    return master[0] < before;
  }
};

// Gate rising edges of both gates and the master ticks over `ticks` ticks.
struct Counts {
  int ticks = 0;
  int rises[2] = {0, 0};
  std::vector<int> per_tick[2];  // 1 when the gate rose during that master period
};

Counts CountGates(TRig& rig, int ticks) {
  Counts c;
  uint8_t previous[2] = {rig.gates[0], rig.gates[1]};
  int rose[2] = {0, 0};
  // The slowest clock here ticks every 4000 samples: only a clock that
  // stopped reaches the bound.
  EXPECT_TRUE(testing::StepUntil(std::to_string(ticks) + " master ticks", ticks * 40000,
                                 [&] { return c.ticks >= ticks; }, [&] {
                                   const bool tick = rig.Step();
                                   if (tick) {
                                     for (int g = 0; g < 2; ++g) {
                                       c.per_tick[g].push_back(rose[g]);
                                       rose[g] = 0;
                                     }
                                     ++c.ticks;
                                   }
                                   for (int g = 0; g < 2; ++g) {
                                     if (rig.gates[g] && !previous[g]) {
                                       ++c.rises[g];
                                       rose[g] = 1;
                                     }
                                     previous[g] = rig.gates[g];
                                   }
                                 }));
  return c;
}

TEST(MarblesTGenerator, InternalClockPeriodFollowsRateAndRange) {
  struct Case {
    int range;
    float rate;
    int period;  // samples per master tick at 2000 Hz
  };
  const Case cases[] = {{1, 0.0f, 1000}, {0, 0.0f, 4000}, {2, 0.0f, 250}, {1, 12.0f, 500},
                        {1, -12.0f, 2000}};
  for (const Case& c : cases) {
    TRig rig;
    rig.t.range = c.range;
    rig.t.rate = c.rate;
    std::vector<int> ticks;
    for (int i = 0; i < 6 * c.period + 10; ++i) {
      if (rig.Step()) ticks.push_back(i);
    }
    ASSERT_GE(ticks.size(), 5u) << c.range << " " << c.rate;
    for (size_t k = 1; k < ticks.size(); ++k) {
      EXPECT_NEAR(ticks[k] - ticks[k - 1], c.period, 1) << c.range << " " << c.rate;
    }
    // With no jitter the clock stays steady.
    EXPECT_EQ(rig.t.jitter_multiplier(), 1.0f);
  }
}

TEST(MarblesTGenerator, JitterMovesTicksButKeepsTheAverageRate) {
  TRig rig;
  rig.t.jitter = 1.0f;
  std::vector<int> ticks;
  for (int i = 0; i < 200000; ++i) {
    if (rig.Step()) ticks.push_back(i);
  }
  int min_gap = 1 << 30;
  int max_gap = 0;
  for (size_t k = 1; k < ticks.size(); ++k) {
    min_gap = std::min(min_gap, ticks[k] - ticks[k - 1]);
    max_gap = std::max(max_gap, ticks[k] - ticks[k - 1]);
  }
  EXPECT_LT(min_gap, 900);
  EXPECT_GT(max_gap, 1100);
  // The phase lag pulls the jittered clock back: about 200 ticks in 100 s.
  EXPECT_NEAR(static_cast<double>(ticks.size()), 200.0, 10.0);
}

TEST(MarblesTGenerator, ModelsFireWithTheirProbabilities) {
  struct Case {
    int model;
    float bias;
    double gate1;  // expected fraction of ticks on which each gate fires
    double gate2;
  };
  const float a = 0.3f;  // |bias - 0.5| of 3 STATES with bias 0.8
  const double low = 0.75 - a;
  const double high = (a + 0.25) * (0.5 * 0.8 + 0.25) + low;
  const Case cases[] = {
      {kTModelCoinToss, 0.5f, 0.5, 0.5},    {kTModelCoinToss, 0.2f, 0.8, 0.2},
      {kTModelIndependent, 0.2f, 0.8, 0.2}, {kTModelIndependent, 0.7f, 0.3, 0.7},
      {kTModelThreeStates, 0.8f, 1.0 - high, high - low},
  };
  for (const Case& c : cases) {
    TRig rig;
    rig.t.model = c.model;
    rig.t.bias = c.bias;
    rig.t.rate = 36.0f;  // 16 Hz: 125 samples per tick
    rig.t.range = 1;
    const Counts counts = CountGates(rig, 4000);
    EXPECT_NEAR(counts.rises[0] / 4000.0, c.gate1, 0.03) << c.model << " " << c.bias;
    EXPECT_NEAR(counts.rises[1] / 4000.0, c.gate2, 0.03) << c.model << " " << c.bias;
  }
}

TEST(MarblesTGenerator, CoinTossFiresExactlyOneGatePerTick) {
  TRig rig;
  rig.t.rate = 36.0f;
  rig.t.bias = 0.35f;
  const Counts c = CountGates(rig, 500);
  // A fire decided on one tick shows on the next; skip the start-up ticks.
  for (int k = 3; k < 500; ++k) {
    EXPECT_EQ(c.per_tick[0][k] + c.per_tick[1][k], 1) << k;
  }
}

TEST(MarblesTGenerator, DrumsAtBiasHalfPlaysTheFirstPattern) {
  TRig rig;
  rig.t.model = kTModelDrums;
  rig.t.bias = 0.5f;
  rig.t.rate = 36.0f;
  const Counts c = CountGates(rig, 200);
  // Pattern 0: gate 1 on step 1, gate 2 on step 5 of every eight ticks.
  int gate1 = 0;
  int gate2 = 0;
  for (int k = 16; k < 200; ++k) {
    gate1 += c.per_tick[0][k];
    gate2 += c.per_tick[1][k];
    if (c.per_tick[0][k]) {
      EXPECT_EQ(c.per_tick[0][k + 8 < 200 ? k + 8 : k], 1);
      EXPECT_EQ(c.per_tick[1][k + 4 < 200 ? k + 4 : k], k + 4 < 200 ? 1 : 0);
    }
  }
  EXPECT_NEAR(gate1, 184 / 8, 1);
  EXPECT_NEAR(gate2, 184 / 8, 1);
}

TEST(MarblesTGenerator, DividerRatiosFollowBias) {
  struct Case {
    float bias;
    int gate1_per_8_ticks;
    int gate2_per_8_ticks;
  };
  const Case cases[] = {{0.5f, 8, 8}, {0.0f, 64, 1}, {1.0f, 1, 64}};
  for (const Case& c : cases) {
    TRig rig;
    rig.t.model = kTModelDivider;
    rig.t.bias = c.bias;
    rig.t.rate = 12.0f;  // 500 samples per tick
    CountGates(rig, 16);  // settle into the pattern
    const Counts counts = CountGates(rig, 64);
    EXPECT_NEAR(counts.rises[0], c.gate1_per_8_ticks * 8, 2) << c.bias;
    EXPECT_NEAR(counts.rises[1], c.gate2_per_8_ticks * 8, 2) << c.bias;
  }
}

TEST(MarblesTGenerator, ClustersAndMarkovStayAliveAndBounded) {
  for (int model : {kTModelClusters, kTModelMarkov}) {
    for (float bias : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
      TRig rig;
      rig.t.model = model;
      rig.t.bias = bias;
      rig.t.rate = 36.0f;
      const Counts c = CountGates(rig, 800);
      EXPECT_GT(c.rises[0] + c.rises[1], 40) << model << " " << bias;
      for (float x : {rig.slave[0][0], rig.slave[1][0], rig.master[0]}) {
        EXPECT_TRUE(x >= 0.0f && x <= 1.0f);
      }
    }
  }
}

TEST(MarblesTGenerator, MarkovBiasMovesTheDensity) {
  auto density = [](float bias) {
    TRig rig;
    rig.t.model = kTModelMarkov;
    rig.t.bias = bias;
    rig.t.rate = 36.0f;
    const Counts c = CountGates(rig, 3000);
    return (c.rises[0] + c.rises[1]) / 6000.0;
  };
  EXPECT_LT(density(0.1f), density(0.9f));
}

TEST(MarblesTGenerator, DejaVuHalfRepeatsTheDecisions) {
  for (int length : {1, 3, 8}) {
    TRig rig;
    rig.t.rate = 36.0f;
    rig.t.model = kTModelIndependent;
    rig.t.sequence().SetLength(length);
    rig.t.sequence().set_deja_vu(0.5f);
    const Counts c = CountGates(rig, 200);
    for (int k = 20; k + length < 200; ++k) {
      EXPECT_EQ(c.per_tick[0][k], c.per_tick[0][k + length]) << length << " " << k;
      EXPECT_EQ(c.per_tick[1][k], c.per_tick[1][k + length]) << length << " " << k;
    }
  }
}

TEST(MarblesTGenerator, DejaVuZeroNeverSettlesIntoALoop) {
  TRig rig;
  rig.t.rate = 36.0f;
  rig.t.model = kTModelIndependent;
  rig.t.sequence().SetLength(4);
  const Counts c = CountGates(rig, 400);
  int differences = 0;
  for (int k = 20; k + 4 < 400; ++k) differences += c.per_tick[0][k] != c.per_tick[0][k + 4];
  EXPECT_GT(differences, 50);
}

TEST(MarblesTGenerator, DeterministicForTheSameSeed) {
  TRig a;
  TRig b;
  for (TRig* r : {&a, &b}) {
    r->t.model = kTModelMarkov;
    r->t.jitter = 0.5f;
    r->t.rate = 24.0f;
  }
  for (int i = 0; i < 50000; ++i) {
    a.Step();
    b.Step();
    ASSERT_EQ(a.master[0], b.master[0]) << i;
    ASSERT_EQ(a.gates[0], b.gates[0]) << i;
    ASSERT_EQ(a.gates[1], b.gates[1]) << i;
  }
}

// An external clock: `period` samples per pulse, high for the first half.
uint8_t ClockFlags(int i, int period, bool& previous_high) {
  const bool high = i % period < period / 2;
  uint8_t flags = high ? kGateHigh : 0;
  if (high && !previous_high) flags |= kGateRising;
  if (!high && previous_high) flags |= kGateFalling;
  previous_high = high;
  return flags;
}

TEST(MarblesTGenerator, ExternalClockLocksTheMasterClockToItsEdges) {
  struct Case {
    int range;
    float rate;
    double ticks_per_pulse;
  };
  // T RATE 0 selects 1/1; 1/4X divides by four, 4X multiplies; 4X with 1/2
  // reduces to 2/1.
  const Case cases[] = {{1, 0.0f, 1.0}, {0, 0.0f, 0.25}, {2, 0.0f, 4.0}, {2, -20.0f, 2.0}};
  for (const Case& c : cases) {
    TRig rig;
    rig.t.range = c.range;
    rig.t.rate = c.rate;
    bool high = false;
    const int period = 250;
    std::vector<int> ticks;
    for (int i = 0; i < 250 * 80; ++i) {
      const uint8_t flags = ClockFlags(i, period, high);
      if (rig.Step(true, flags) && i > 250 * 40) ticks.push_back(i);
    }
    const double pulses = 40.0;
    EXPECT_NEAR(ticks.size(), c.ticks_per_pulse * pulses, 1.0) << c.range << " " << c.rate;
    if (c.ticks_per_pulse >= 1.0) {
      // Locked: every tick lands at the same place of its pulse.
      const int spacing = static_cast<int>(period / c.ticks_per_pulse);
      for (size_t k = 1; k < ticks.size(); ++k) {
        EXPECT_NEAR(ticks[k] - ticks[k - 1], spacing, 2) << c.range << " " << c.rate;
      }
    }
  }
}

TEST(MarblesTGenerator, AStoppedClockRestartsTheLoopAtTheNextEdge) {
  TRig rig;
  rig.t.model = kTModelIndependent;
  rig.t.sequence().SetLength(5);
  rig.t.sequence().set_deja_vu(0.5f);
  bool high = false;
  int i = 0;
  for (; i < 250 * 20; ++i) rig.Step(true, ClockFlags(i, 250, high));
  ASSERT_TRUE(testing::StepUntil("the sequence past its first step", 250 * 100,
                                 [&] { return rig.t.sequence().step() != 0; },
                                 [&] {
                                   rig.Step(true, ClockFlags(i, 250, high));
                                   ++i;
                                 }));
  // Stopped (low) for longer than the first reset interval of 96000 samples.
  for (int k = 0; k < 100000; ++k) {
    rig.Step(true, high ? kGateFalling : 0);
    high = false;
  }
  uint8_t flags = kGateHigh | kGateRising;
  bool reset = false;
  rig.t.Process(true, reset, &flags, rig.ramps, rig.gates, 1);
  EXPECT_TRUE(reset);
  // The loop starts again from its first step (drawn at once on the reset).
  EXPECT_EQ(rig.t.sequence().step(), 0);
}

}  // namespace
}  // namespace fent
