// The random modulation page as the block renderer drives it: eight control
// steps a block, the project's knob values, the sequencer's clock levels.
#include "core/modulation/MarblesModulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "core/project/MarblesParams.h"
#include "core/module/ParamDesc.h"
#include "core/project/ProjectState.h"

namespace fent {
namespace {

enum MarblesKnob {
  kTModel = 0, kTRate = 1, kTRange = 2, kTBias = 3, kClock = 5, kDejaVu = 6, kLoopLength = 7,
  kTDejaVu = 8, kXDejaVu = 9, kXSpread = 10, kXSteps = 12, kXRange = 14, kScale = 15,
  kXClock = 16, kYDivider = 17,
};

struct PageRig {
  std::unique_ptr<MarblesModulator> page;
  float params[kMarblesParamCount];
  MarblesOutputs out[8];
  double tick = 0.0;  // transport position, 96 ticks a quarter note
  std::vector<uint8_t> levels_seen;

  PageRig() {
    MarblesModulator* raw = nullptr;
    NewMarblesModulator(&raw);
    page.reset(raw);
    page->Init(2000.0f);
    for (int i = 0; i < kMarblesParamCount; ++i) params[i] = MarblesParams()[i].default_value;
  }
  void SetOption(int knob, int index) {
    params[knob] = static_cast<float>(index) / static_cast<float>(MarblesParams()[knob].option_count - 1);
  }
  // One block as the renderer makes it: the clock level of each step from
  // the transport position (playing at `bpm`) and the CLOCK division.
  void Block(bool playing, float bpm = 120.0f) {
    const int choice = OptionIndex(params[kClock], 6);
    const double divisions[6] = {0.0, 24.0, 48.0, 96.0, 192.0, 384.0};
    uint8_t levels[8];
    for (int s = 0; s < 8; ++s) {
      const double d = divisions[choice];
      levels[s] = choice >= 1 && playing && std::fmod(tick, d) < d * 0.5 ? 1 : 0;
      if (playing) tick += bpm * 0.0008;
      levels_seen.push_back(levels[s]);
    }
    page->Process(params, choice != 0, levels, out, 8);
  }
  // Runs `blocks` blocks and returns every step's outputs.
  std::vector<MarblesOutputs> Run(int blocks, bool playing, float bpm = 120.0f) {
    std::vector<MarblesOutputs> all;
    for (int b = 0; b < blocks; ++b) {
      Block(playing, bpm);
      all.insert(all.end(), out, out + 8);
    }
    return all;
  }
};

TEST(MarblesModulator, FreeClockMasterRunsAtTwoHertz) {
  PageRig rig;
  rig.SetOption(kClock, 0);
  const std::vector<MarblesOutputs> steps = rig.Run(1000, false);  // 4 s
  std::vector<size_t> rises;
  int high = 0;
  for (size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].t2 && !steps[i - 1].t2) rises.push_back(i);
    if (i >= 2000 && i < 6000) high += steps[i].t2;
  }
  ASSERT_GE(rises.size(), 6u);
  for (size_t k = 1; k < rises.size(); ++k) EXPECT_NEAR(rises[k] - rises[k - 1], 1000.0, 2.0);
  EXPECT_NEAR(high, 2000, 10);  // half of every period
}

TEST(MarblesModulator, SequencerClockLocksToTheTransport) {
  const int cases[] = {1, 2, 3, 5};  // SEQ 1/16, 1/8, 1/4, BAR
  const double ticks[6] = {0.0, 24.0, 48.0, 96.0, 192.0, 384.0};
  for (int clock : cases) {
    PageRig rig;
    rig.SetOption(kClock, clock);
    const float bpm = 150.0f;
    const double steps_per_period = ticks[clock] / (bpm * 0.0008);
    const int blocks = static_cast<int>(steps_per_period * 20 / 8);
    const std::vector<MarblesOutputs> steps = rig.Run(blocks, true, bpm);
    // After a few periods the master clock (t2) rises once per clock pulse,
    // within a few control steps after its rising edge.
    const size_t warm = static_cast<size_t>(steps_per_period * 4);
    std::vector<int> edge_at;
    std::vector<int> rise_at;
    for (size_t i = warm; i < steps.size(); ++i) {
      if (rig.levels_seen[i] && !rig.levels_seen[i - 1]) edge_at.push_back(static_cast<int>(i));
      if (steps[i].t2 && !steps[i - 1].t2) rise_at.push_back(static_cast<int>(i));
    }
    for (int r : rise_at) {
      int nearest = 1 << 30;
      for (int e : edge_at) nearest = std::min(nearest, std::abs(r - e));
      EXPECT_LE(nearest, 8) << clock << " at " << r;
    }
    const int edges = static_cast<int>(edge_at.size());
    const int rises = static_cast<int>(rise_at.size());
    EXPECT_GE(edges, 15) << clock;
    EXPECT_NEAR(rises, edges, 1) << clock;
  }
}

TEST(MarblesModulator, StoppedTransportHoldsValuesAndGates) {
  PageRig rig;  // defaults: CLOCK SEQ 1/8
  rig.Run(10, true);
  rig.Run(50, false);  // settle: the ramps run out
  const std::vector<MarblesOutputs> steps = rig.Run(2000, false);
  for (const MarblesOutputs& o : steps) {
    EXPECT_EQ(o.t1, 0);
    EXPECT_EQ(o.t3, 0);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(o.values[k], steps[0].values[k]);
  }
}

TEST(MarblesModulator, ValuesStayInsideEachRange) {
  struct Case {
    int range;
    float lo, hi;         // volts
    float scaled_lo;      // scaled values span scaled_lo..1
  };
  const Case cases[] = {{0, 0.0f, 2.0f, 0.0f}, {1, 0.0f, 5.0f, 0.0f}, {2, -5.0f, 5.0f, -1.0f}};
  for (const Case& c : cases) {
    for (float spread : {0.5f, 1.0f}) {
      PageRig rig;
      rig.SetOption(kClock, 0);
      rig.params[kTRate] = 1.0f;  // fast
      rig.SetOption(kTRange, 2);
      rig.SetOption(kXRange, c.range);
      rig.params[kXSpread] = spread;
      float lo = 1e9f, hi = -1e9f, slo = 1e9f, shi = -1e9f;
      for (const MarblesOutputs& o : rig.Run(500, false)) {
        for (int k = 0; k < 4; ++k) {
          lo = std::min(lo, o.values[k]);
          hi = std::max(hi, o.values[k]);
          slo = std::min(slo, o.scaled[k]);
          shi = std::max(shi, o.scaled[k]);
        }
      }
      EXPECT_GE(lo, c.lo) << c.range;
      EXPECT_LE(hi, c.hi) << c.range;
      EXPECT_LT(lo, c.lo + 0.2f * (c.hi - c.lo)) << c.range << " " << spread;
      EXPECT_GT(hi, c.hi - 0.2f * (c.hi - c.lo)) << c.range << " " << spread;
      EXPECT_GE(slo, c.scaled_lo) << c.range;
      EXPECT_LE(shi, 1.0f) << c.range;
    }
  }
}

TEST(MarblesModulator, QuantizedValuesLandOnScaleNotes) {
  // MAJOR with X STEPS 0.8: the degrees of weight 32 and up.
  const float allowed[] = {0.0f, 0.1667f, 0.3333f, 0.4167f, 0.5833f, 0.75f, 0.9167f};
  PageRig rig;
  rig.SetOption(kClock, 0);
  rig.params[kTRate] = 1.0f;
  rig.params[kXSteps] = 0.8f;
  rig.SetOption(kScale, 0);
  int checked = 0;
  for (const MarblesOutputs& o : rig.Run(300, false)) {
    for (int k = 0; k < 3; ++k) {
      const float v = o.values[k];
      const float degree = v - std::floor(v + 1e-5f);
      bool on_scale = false;
      for (float a : allowed) on_scale |= std::fabs(degree - a) < 1e-4f || std::fabs(degree - 1.0f - a) < 1e-4f;
      EXPECT_TRUE(on_scale) << v;
      ++checked;
    }
    // Y keeps its one-degree scale: whole volts.
    EXPECT_NEAR(o.values[3], std::round(o.values[3]), 1e-5f);
  }
  EXPECT_GT(checked, 1000);
}

TEST(MarblesModulator, YDividerSlowsY) {
  PageRig rig;
  rig.SetOption(kClock, 0);
  rig.params[kTRate] = 0.75f;  // +30 semitones: about 11 ticks a second
  rig.SetOption(kYDivider, 8);   // 1/4
  int x2_changes = 0;
  int y_changes = 0;
  const std::vector<MarblesOutputs> steps = rig.Run(2000, false);
  for (size_t i = 1; i < steps.size(); ++i) {
    x2_changes += steps[i].values[1] != steps[i - 1].values[1];
    y_changes += steps[i].values[3] != steps[i - 1].values[3];
  }
  EXPECT_GT(x2_changes, 50);
  EXPECT_NEAR(y_changes, x2_changes / 4.0, 2.0);
}

// Each X CLOCK choice, set as the page sets it (from its own option count)
// and named by the label the page shows, clocks X3 from the gate it names
// (with T1+T2+T3, X3 runs from T3): with the coin toss sending each master
// tick to T1 or T3, X3 changes at every rise of that gate and nowhere else.
TEST(MarblesModulator, XClockChoicesFollowTheGateTheyName) {
  struct Row {
    const char* label;
    uint8_t MarblesOutputs::*gate;
  };
  const Row rows[] = {
      {"T1+T2+T3", &MarblesOutputs::t3},
      {"T1", &MarblesOutputs::t1},
      {"T2", &MarblesOutputs::t2},
      {"T3", &MarblesOutputs::t3},
  };
  const ParamDesc& knob = MarblesParams()[kXClock];
  ASSERT_LE(knob.option_count, static_cast<int>(std::size(rows)));
  for (int choice = 0; choice < knob.option_count; ++choice) {
    const Row& row = rows[choice];
    SCOPED_TRACE(row.label);
    EXPECT_STREQ(knob.option_labels[choice], row.label);
    PageRig rig;
    rig.SetOption(kClock, 0);
    rig.SetOption(kTModel, 0);  // COIN TOSS
    rig.params[kTRate] = 0.75f;
    rig.SetOption(kXClock, choice);
    const std::vector<MarblesOutputs> steps = rig.Run(1000, false);  // 4 s
    int rises = 0;
    int changes = 0;
    int changes_at_rises = 0;
    for (size_t i = 1; i < steps.size(); ++i) {
      const bool rise = steps[i].*row.gate && !(steps[i - 1].*row.gate);
      const bool change = steps[i].values[2] != steps[i - 1].values[2];
      rises += rise;
      changes += change;
      changes_at_rises += change && rise;
    }
    EXPECT_GT(rises, 10);
    EXPECT_EQ(changes, rises);
    EXPECT_EQ(changes_at_rises, changes);
  }
}

TEST(MarblesModulator, DejaVuRepeatsTheLoop) {
  PageRig rig;
  rig.SetOption(kClock, 0);
  rig.params[kTRate] = 0.75f;
  rig.params[kDejaVu] = 0.5f;
  rig.SetOption(kXDejaVu, 1);
  rig.SetOption(kLoopLength, 4);  // 5 steps
  rig.SetOption(kXClock, 2);      // X1..X3 on T2
  const std::vector<MarblesOutputs> steps = rig.Run(2000, false);
  // X1's value at each master tick: a loop of five.
  std::vector<float> per_tick;
  for (size_t i = 1; i < steps.size(); ++i) {
    if (steps[i].values[0] != steps[i - 1].values[0]) per_tick.push_back(steps[i].values[0]);
  }
  ASSERT_GT(per_tick.size(), 30u);
  // (A repeated value does not show as a change, so compare the distinct
  // values seen: a loop of five has at most five.)
  std::vector<float> distinct;
  for (float v : per_tick) {
    bool seen = false;
    for (float d : distinct) seen |= d == v;
    if (!seen) distinct.push_back(v);
  }
  EXPECT_LE(distinct.size(), 5u);
  // Without deja vu the values keep changing.
  PageRig free_rig;
  free_rig.SetOption(kClock, 0);
  free_rig.params[kTRate] = 0.75f;
  free_rig.SetOption(kXClock, 2);
  distinct.clear();
  const std::vector<MarblesOutputs> fresh = free_rig.Run(2000, false);
  for (size_t i = 1; i < fresh.size(); ++i) {
    bool seen = false;
    for (float d : distinct) seen |= d == fresh[i].values[0];
    if (!seen) distinct.push_back(fresh[i].values[0]);
  }
  EXPECT_GT(distinct.size(), 30u);
}

bool Same(const MarblesOutputs& a, const MarblesOutputs& b) {
  for (int k = 0; k < 4; ++k) {
    if (a.values[k] != b.values[k] || a.scaled[k] != b.scaled[k]) return false;
  }
  return a.t1 == b.t1 && a.t2 == b.t2 && a.t3 == b.t3;
}

TEST(MarblesModulator, DeterministicFromItsSeed) {
  PageRig a;
  PageRig b;
  for (PageRig* r : {&a, &b}) {
    r->SetOption(kClock, 0);
    r->params[kTRate] = 0.8f;
    r->SetOption(kTModel, 6);
    r->params[kXSteps] = 0.3f;
  }
  const std::vector<MarblesOutputs> x = a.Run(500, false);
  const std::vector<MarblesOutputs> y = b.Run(500, false);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(Same(x[i], y[i])) << i;
  // A fresh Init starts the same sequence again.
  a.page->Init(2000.0f);
  a.tick = 0.0;
  const std::vector<MarblesOutputs> again = a.Run(500, false);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(Same(x[i], again[i])) << i;
}

TEST(MarblesModulator, StepCountsAndTheStateBeforeInit) {
  PageRig rig;
  rig.SetOption(kClock, 0);
  uint8_t levels[20] = {};
  MarblesOutputs out[20];
  std::memset(out, 0x7F, sizeof out);
  rig.page->Process(rig.params, false, levels, out, 20);
  // At most 16 steps are written.
  uint8_t untouched[sizeof(MarblesOutputs)];
  std::memset(untouched, 0x7F, sizeof untouched);
  EXPECT_EQ(std::memcmp(&out[16], untouched, sizeof untouched), 0);
  EXPECT_NE(std::memcmp(&out[15], untouched, sizeof untouched), 0);

  // Not initialised (an engine that was never started): zero outputs.
  MarblesModulator* raw = nullptr;
  NewMarblesModulator(&raw);
  std::memset(out, 0x7F, sizeof out);
  raw->Process(rig.params, true, levels, out, 8);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(out[i].values[0], 0.0f);
    EXPECT_EQ(out[i].t2, 0);
  }
  DeleteMarblesModulator(raw);
  DeleteMarblesModulator(nullptr);
}

TEST(MarblesModulator, KnobValuesThatAreNotNumbersAreHarmless) {
  PageRig rig;
  for (float& p : rig.params) p = std::nanf("");
  for (const MarblesOutputs& o : rig.Run(200, true)) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_TRUE(std::isfinite(o.values[k]));
      EXPECT_TRUE(o.scaled[k] >= -1.0f && o.scaled[k] <= 1.0f);
    }
  }
}


}  // namespace
}  // namespace fent
