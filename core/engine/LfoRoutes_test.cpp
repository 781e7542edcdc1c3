#include "core/engine/LfoRoutes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;

LfoRoute Route(int source, bool sync, float rate, float phase = 0.0f) {
  LfoRoute r = {};
  r.source = static_cast<uint8_t>(source);
  r.sync = sync ? 1 : 0;
  r.dest = -1;
  r.rate = rate;
  r.phase = phase;
  return r;
}

TEST(LfoRoutes, RateTextsAndRates) {
  struct Case {
    int source;
    bool sync;
    float rate;
    const char* text;
    float hz_at_120;
  };
  const Case cases[] = {
      {0, false, 0.0f, "0.02Hz", 0.02f},   {0, false, 1.0f, "40Hz", 40.0f},
      {0, false, 0.5f, "0.89Hz", 0.8944f}, {1, false, 0.6f, "1.9Hz", 1.912f},
      {2, false, 0.8f, "8.7Hz", 8.73f},    {0, true, 0.5f, "1/4", 2.0f},
      {0, true, 0.0f, "16 BAR", 0.03125f}, {0, true, 1.0f, "1/32", 16.0f},
      {0, true, 7.0f / 12.0f, "1/4T", 3.0f}, {3, true, 11.0f / 12.0f, "1/16T", 12.0f},
      {12, false, 0.5f, "STICK", 0.8944f}, {15, true, 0.5f, "STICK", 2.0f},
  };
  for (const Case& c : cases) {
    const LfoRoute r = Route(c.source, c.sync, c.rate);
    EXPECT_EQ(LfoRateText(r), c.text) << c.rate;
    EXPECT_NEAR(LfoRateHz(r, 120.0f), c.hz_at_120, c.hz_at_120 * 0.002f) << c.rate;
  }
  // A rate that is not a number counts as 0.
  EXPECT_NEAR(LfoRateHz(Route(0, false, NAN), 120.0f), 0.02f, 1e-6f);
  EXPECT_EQ(LfoSyncLabel(LfoSyncDivision(NAN)), std::string("16 BAR"));
}

// Free rates are 0.02 Hz x 2000^rate; the curve is computed without pow, so
// it is held to pow's values along the whole knob.
TEST(LfoRoutes, FreeRateFollowsPowerOfTwoThousand) {
  for (int i = 0; i <= 100; ++i) {
    const float rate = static_cast<float>(i) / 100.0f;
    const float expected = 0.02f * std::pow(2000.0f, rate);
    EXPECT_NEAR(LfoRateHz(Route(0, false, rate), 120.0f), expected, expected * 2e-6f) << rate;
  }
  EXPECT_NEAR(LfoRateHz(Route(0, false, 0.0f), 120.0f), 0.02f, 0.02f * 1e-6f);
  EXPECT_NEAR(LfoRateHz(Route(0, false, 1.0f), 120.0f), 40.0f, 40.0f * 1e-6f);
  EXPECT_NEAR(LfoRateHz(Route(0, false, 2.0f), 120.0f), 40.0f, 40.0f * 1e-6f);
}

TEST(LfoRoutes, ShapeValues) {
  struct Case {
    int shape;
    float q;
    float value;
  };
  const Case cases[] = {
      {0, 0.0f, 0.0f},   {0, 0.25f, 1.0f},   {0, 0.75f, -1.0f}, {1, 0.0f, -1.0f},
      {1, 0.25f, 0.0f},  {1, 0.5f, 1.0f},    {1, 0.75f, 0.0f},  {2, 0.0f, -1.0f},
      {2, 0.75f, 0.5f},  {3, 0.0f, 1.0f},    {3, 0.75f, -0.5f}, {4, 0.49f, 1.0f},
      {4, 0.5f, -1.0f},  {5, 0.3f, 0.7f},    {6, 0.0f, -0.2f},  {6, 0.5f, 0.25f},
      {6, 1.0f, 0.7f},   {7, 0.5f, 0.0f},    {-1, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(LfoShapeValue(c.shape, c.q, -0.2f, 0.7f), c.value, 1e-6f)
        << "shape " << c.shape << " q " << c.q;
  }
}

class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.Put(0, "probe"); }
  LfoRoute& R(int r) { return rig.project->voice[0].lfo[r]; }
  LfoState& L(int r) { return rig.engine->voices[0].lfo[r]; }
  void Step(int n = 1) {
    for (int i = 0; i < n; ++i) rig.engine->UpdateModSources(0, 0, 0.0005f, 120.0f);
  }
  EngineTestRig rig;
};

TEST_F(RouteTest, PhaseOffsetOfAQuarterStartsASineNearItsTopAfterARetrigger) {
  R(0) = Route(0, false, 0.5f, 0.25f);
  R(0).retrigger = 1;
  Step(300);
  rig.engine->NoteOn(0, 60, false, 1.0f);
  EXPECT_EQ(L(0).phase, 0.0f);
  Step();
  EXPECT_NEAR(L(0).value, 1.0f, 1e-4f);
}

// A PHASE offset of three quarters carries the shape position past the end
// of the cycle for most of it: every shape still swings within ±1, the
// fixed shapes still reach both ends, and the square is up half the time.
TEST_F(RouteTest, APhaseOffsetKeepsEveryShapeInRangeAndTheSquareItsDuty) {
  for (int shape = 0; shape < kLfoShapeCount; ++shape) {
    R(0) = Route(shape, false, 1.0f, 0.75f);  // 40 Hz: a cycle every 50 steps
    float low = 2.0f;
    float high = -2.0f;
    int up = 0;
    constexpr int kSteps = 400;  // eight cycles
    for (int i = 0; i < kSteps; ++i) {
      Step();
      const float x = L(0).value;
      low = std::min(low, x);
      high = std::max(high, x);
      up += x > 0.0f;
    }
    EXPECT_GE(low, -1.0f) << "shape " << shape;
    EXPECT_LE(high, 1.0f) << "shape " << shape;
    if (shape < kLfoSampleHold) {
      EXPECT_LT(low, -0.9f) << "shape " << shape;
      EXPECT_GT(high, 0.9f) << "shape " << shape;
    }
    if (shape == 4) {
      EXPECT_NEAR(static_cast<double>(up) / kSteps, 0.5, 0.03) << "square duty";
    }
  }
}

TEST_F(RouteTest, SampleAndHoldChangesExactlyWhenThePhaseWraps) {
  R(0) = Route(kLfoSampleHold, false, 1.0f);  // 40 Hz: a wrap every 50 steps
  Step();
  float held = L(0).value;
  float previous_phase = L(0).phase;
  int changes = 0;
  for (int i = 0; i < 400; ++i) {
    Step();
    const bool wrapped = L(0).phase < previous_phase;
    EXPECT_EQ(L(0).value != held, wrapped) << i;
    changes += wrapped;
    held = L(0).value;
    previous_phase = L(0).phase;
    EXPECT_GE(held, -1.0f);
    EXPECT_LE(held, 1.0f);
  }
  EXPECT_GE(changes, 7);
}

TEST_F(RouteTest, SmoothRandomPassesThroughEachNewValueAtTheWrap) {
  R(0) = Route(kLfoSmoothRandom, false, 1.0f);
  float previous_value = 0.0f;
  float previous_phase = 0.0f;
  for (int i = 0; i < 400; ++i) {
    Step();
    if (i > 0) {
      // Continuous everywhere, wraps included: at most one step of a cosine-
      // like ease over 50 steps between two values 2 apart.
      EXPECT_LT(std::fabs(L(0).value - previous_value), 0.07f) << i;
      if (L(0).phase < previous_phase) {
        EXPECT_NEAR(L(0).rnd_prev, previous_value, 0.01f);
      }
    }
    previous_value = L(0).value;
    previous_phase = L(0).phase;
  }
}

// The random shapes draw values over the whole of -1..1 around 0, so random
// modulation pushes its knob up as often as down: sample and hold's held
// values, smooth random's targets and the value a retriggering note starts
// from, 400 draws each.
TEST_F(RouteTest, RandomValuesSpreadOverTheWholeRangeAroundZero) {
  enum class Draw { kWrap, kNote };
  const struct {
    const char* what;
    int shape;
    Draw draw;
  } cases[] = {
      {"sample and hold", kLfoSampleHold, Draw::kWrap},
      {"smooth random", kLfoSmoothRandom, Draw::kWrap},
      {"a note's start value", kLfoSmoothRandom, Draw::kNote},
  };
  for (const auto& c : cases) {
    R(0) = Route(c.shape, false, 1.0f);  // 40 Hz: a wrap every 50 steps
    R(0).retrigger = c.draw == Draw::kNote ? 1 : 0;
    constexpr int kDraws = 400;
    float low = 2.0f;
    float high = -2.0f;
    double sum = 0.0;
    int above = 0;
    for (int i = 0; i < kDraws; ++i) {
      if (c.draw == Draw::kNote) {
        rig.engine->NoteOn(0, 60, false, 1.0f);
        rig.engine->NoteOff(0, 60, false);
      } else {
        Step(50);
      }
      const float x = L(0).rnd_cur;
      low = std::min(low, x);
      high = std::max(high, x);
      sum += x;
      above += x > 0.0f;
    }
    EXPECT_GE(low, -1.0f) << c.what;
    EXPECT_LT(low, -0.95f) << c.what;
    EXPECT_GT(high, 0.95f) << c.what;
    EXPECT_LT(high, 1.0f) << c.what;
    EXPECT_NEAR(sum / kDraws, 0.0, 0.1) << c.what;
    EXPECT_NEAR(static_cast<double>(above) / kDraws, 0.5, 0.1) << c.what;
  }
}

TEST_F(RouteTest, AStickRouteMovesATenthOfTheWayEachControlStep) {
  R(1) = Route(13, false, 0.5f);
  rig.engine->stick[1].store(1.0f);
  Step();
  EXPECT_NEAR(L(1).value, 0.1f, 1e-6f);
  Step(21);
  EXPECT_NEAR(L(1).value, 1.0f - std::pow(0.9f, 22.0f), 1e-4f);  // about 90% after 11 ms
  rig.engine->stick[1].store(NAN);  // a broken axis reads as centred
  Step(200);
  EXPECT_NEAR(L(1).value, 0.0f, 1e-4f);
}

TEST_F(RouteTest, PluginSourcesGiveZeroWithoutAPluginAndUnknownSourcesGiveZero) {
  R(0) = Route(26, false, 0.5f);
  R(1) = Route(40, false, 0.5f);
  rig.engine->mod_outputs[0][0] = 0.8f;  // stale values are not read
  Step();
  EXPECT_EQ(L(0).value, 0.0f);
  EXPECT_EQ(L(1).value, 0.0f);
}

TEST_F(RouteTest, SyncedRoutesRestartOnTheBeatWhenTheTransportStarts) {
  R(3) = Route(0, true, 0.5f);
  R(2) = Route(0, false, 0.5f);
  Step(100);
  ASSERT_GT(L(3).phase, 0.0f);
  rig.engine->SetPlaying(true);
  EXPECT_EQ(L(3).phase, 0.0f);
  EXPECT_GT(L(2).phase, 0.0f);
}

}  // namespace
}  // namespace fent
