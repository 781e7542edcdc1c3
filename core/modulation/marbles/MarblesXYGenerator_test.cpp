// The x/y generator's pieces: the shaping of random values by SPREAD and
// BIAS, the scale quantizer, the glide, the deja-vu sequence and the Y clock
// divider.
#include "core/modulation/marbles/MarblesXYGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/modulation/marbles/MarblesQuantizer.h"
#include "core/modulation/marbles/MarblesRandomSequence.h"
#include "core/modulation/marbles/MarblesScale.h"

namespace fent {
namespace {

// One sequence feeding one output channel from a fixed-seed stream, so every run sees the same
// draws.
struct ChannelRig {
  MarblesRandomStream stream{12345u};
  MarblesRandomSequence sequence;
  MarblesOutputChannel channel;
  ChannelRig() {
    sequence.Init(&stream);
    channel.Init();
  }
  std::vector<float> Draw(int count) {
    std::vector<float> v;
    for (int i = 0; i < count; ++i) v.push_back(channel.GenerateValue(sequence));
    return v;
  }
};

TEST(MarblesOutputChannel, SpreadZeroGivesTheBias) {
  for (float bias : {0.0f, 0.2f, 0.5f, 0.83f, 1.0f}) {
    ChannelRig rig;
    rig.channel.spread = 0.0f;
    rig.channel.bias = bias;
    // With spread 0 every draw sits at the bias mapped onto ±5 V: bias 0.2 gives −3, bias 1.0
    // gives 5.
    for (float v : rig.Draw(50)) EXPECT_NEAR(v, bias * 10.0f - 5.0f, 1e-4) << bias;
  }
}

TEST(MarblesOutputChannel, SpreadOneGivesTwoValuesWithTheBiasAsOdds) {
  for (float bias : {0.2f, 0.5f, 0.9f}) {
    ChannelRig rig;
    rig.channel.spread = 1.0f;
    rig.channel.bias = bias;
    // Scale 1 and offset 0 keep values in 0..1, so they can be checked directly.
    rig.channel.scale = 1.0f;
    rig.channel.offset = 0.0f;
    int high = 0;
    const std::vector<float> values = rig.Draw(4000);
    for (float v : values) {
      // Spread 1 gives only 0 or 0.999999. Over 4000 draws the share of high values must be within
      // 0.03 of the bias.
      ASSERT_TRUE(v == 0.0f || std::fabs(v - 0.999999f) < 1e-6) << v;
      high += v > 0.5f;
    }
    EXPECT_NEAR(high / 4000.0, bias, 0.03) << bias;
  }
}

// Spread 0.75, with bias left as Init sets it, must fill ten equal buckets of about 2000 each,
// within 10%.
TEST(MarblesOutputChannel, MiddleSpreadAndBiasIsUniform) {
  ChannelRig rig;
  rig.channel.spread = 0.75f;
  rig.channel.scale = 1.0f;
  rig.channel.offset = 0.0f;
  int buckets[10] = {};
  for (float v : rig.Draw(20000)) {
    ASSERT_TRUE(v >= 0.0f && v < 1.0f);
    ++buckets[static_cast<int>(v * 10.0f)];
  }
  for (int b : buckets) EXPECT_NEAR(b, 2000, 200);
}

TEST(MarblesOutputChannel, BiasMovesTheMeanAndSpreadTheWidth) {
  // Returns the mean and variance (E[v²] − mean²) of 5000 draws.
  auto stats = [](float spread, float bias) {
    ChannelRig rig;
    rig.channel.spread = spread;
    rig.channel.bias = bias;
    rig.channel.scale = 1.0f;
    rig.channel.offset = 0.0f;
    double sum = 0.0;
    double squares = 0.0;
    for (float v : rig.Draw(5000)) {
      sum += v;
      squares += v * v;
    }
    const double mean = sum / 5000.0;
    return std::pair<double, double>(mean, squares / 5000.0 - mean * mean);
  };
  EXPECT_LT(stats(0.5f, 0.2f).first, 0.4);
  EXPECT_GT(stats(0.5f, 0.8f).first, 0.6);
  EXPECT_NEAR(stats(0.5f, 0.5f).first, 0.5, 0.02);
  // More spread must give a wider spread of values.
  EXPECT_LT(stats(0.3f, 0.5f).second, stats(0.6f, 0.5f).second);
}

TEST(MarblesQuantizer, AmountPicksHowManyDegreesSurvive) {
  const MarblesScale& major = MarblesScales()[0];
  MarblesQuantizer q;
  q.Init(major);
  // Amount 0 (or below) passes the value through.
  EXPECT_FLOAT_EQ(q.Process(1.37f, 0.0f), 1.37f);
  EXPECT_FLOAT_EQ(q.Process(-2.21f, -1.0f), -2.21f);
  // Amount 1: only the root, so whole volts (nearest octave).
  MarblesQuantizer root;
  root.Init(major);
  struct Case {
    float in;
    float out;
  };
  // Amount 1 keeps only the root, so values round to the nearest whole volt: −0.3 gives 0, −0.7
  // gives −1.
  const Case cases[] = {{1.37f, 1.0f}, {1.62f, 2.0f}, {-0.3f, 0.0f}, {-0.7f, -1.0f},
                        {-3.9f, -4.0f}, {4.49f, 4.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(root.Process(c.in, 1.0f), c.out) << c.in;
}

TEST(MarblesQuantizer, EveryScaleLandsOnItsDegrees) {
  for (int s = 0; s < kMarblesScaleCount; ++s) {
    const MarblesScale& scale = MarblesScales()[s];
    for (float amount : {0.2f, 0.5f, 0.8f}) {
      MarblesQuantizer q;
      q.Init(scale);
      for (int i = 0; i < 400; ++i) {
        // Sweeps −5 V up to 4.975 V in 0.025 V steps.
        const float v = -5.0f + 10.0f * static_cast<float>(i) / 400.0f;
        const float out = q.Process(v, amount);
        // The output is split into octave and degree. The small nudge keeps a value a hair below a
        // whole volt in the upper octave.
        const float octave = std::floor(out + 1e-5f);
        const float degree = out - octave;
        bool found = false;
        for (int d = 0; d < scale.degree_count; ++d) {
          found |= std::fabs(degree - scale.degrees[d].voltage) < 1e-4f ||
                   std::fabs(degree - 1.0f - scale.degrees[d].voltage) < 1e-4f;
        }
        EXPECT_TRUE(found) << s << " " << amount << " " << v << " -> " << out;
        EXPECT_LE(std::fabs(out - v), 0.5f) << s << " " << v;  // the nearest allowed note
      }
    }
  }
}

TEST(MarblesQuantizer, RefusesAnEmptyOrOversizedScale) {
  MarblesQuantizer q;
  q.Init(MarblesScales()[0]);
  MarblesScale empty = {};
  empty.base_interval = 1.0f;
  // Both Init calls must be ignored, so the major scale stays loaded and amount 1 still rounds
  // 1.37 to 1.
  q.Init(empty);
  MarblesScale no_interval = MarblesScales()[1];
  no_interval.base_interval = 0.0f;
  q.Init(no_interval);
  EXPECT_FLOAT_EQ(q.Process(1.37f, 1.0f), 1.0f);  // still the first scale
}

TEST(MarblesQuantizer, OneDegreeScaleRoundsToWholeVoltsAtEveryLevel) {
  MarblesScale one = {};
  one.base_interval = 1.0f;
  one.degree_count = 1;
  one.degrees[0] = {0.0f, 0};
  for (float amount : {0.2f, 0.5f, 0.9f, 1.0f}) {
    MarblesQuantizer q;
    q.Init(one);
    // A single root degree rounds to the nearest volt at every amount: 2.3 gives 2, −2.7 gives −3.
    EXPECT_FLOAT_EQ(q.Process(2.3f, amount), 2.0f) << amount;
    EXPECT_FLOAT_EQ(q.Process(-2.7f, amount), -3.0f) << amount;
  }
}

TEST(MarblesRandomSequence, DejaVuHalfLoopsAndLengthWraps) {
  MarblesRandomStream stream{7u};
  MarblesRandomSequence s;
  s.Init(&stream);
  s.SetLength(6);
  s.set_deja_vu(0.5f);
  std::vector<float> v;
  for (int i = 0; i < 30; ++i) v.push_back(s.NextValue());
  // With length 6 and deja vu 0.5, the 30 values must repeat every 6.
  for (int i = 0; i + 6 < 30; ++i) EXPECT_EQ(v[i], v[i + 6]);
  // Shortening the loop wraps the position into it.
  s.SetLength(2);
  EXPECT_LT(s.step(), 2);
  const float a = s.NextValue();
  const float b = s.NextValue();
  EXPECT_EQ(s.NextValue(), a);
  EXPECT_EQ(s.NextValue(), b);
}

TEST(MarblesRandomSequence, DejaVuZeroAndOne) {
  MarblesRandomStream stream{7u};
  MarblesRandomSequence s;
  s.Init(&stream);
  s.SetLength(4);
  std::vector<float> fresh;
  // With default deja vu, none of 16 fresh values may equal the one four steps later.
  for (int i = 0; i < 16; ++i) fresh.push_back(s.NextValue());
  int repeats = 0;
  for (int i = 0; i + 4 < 16; ++i) repeats += fresh[i] == fresh[i + 4];
  EXPECT_EQ(repeats, 0);
  // Deja vu 1 picks among the last four values, in random order.
  s.set_deja_vu(1.0f);
  for (int i = 0; i < 40; ++i) {
    const float x = s.NextValue();
    EXPECT_TRUE(x == fresh[12] || x == fresh[13] || x == fresh[14] || x == fresh[15]);
  }
}

TEST(MarblesRandomSequence, ReplayWithAHashGivesOtherValuesInStep) {
  MarblesRandomStream stream{99u};
  MarblesRandomSequence s;
  s.Init(&stream);
  const int start = s.history_head();
  const float a = s.NextValue();
  const float b = s.NextValue();
  // Replaying from the saved head with hash 0 must give the same values. A nonzero hash gives
  // different values, the same ones each time it is used. StopReplay returns to fresh values.
  s.Replay(start, 0, 0u);
  EXPECT_EQ(s.NextValue(), a);
  EXPECT_EQ(s.NextValue(), b);
  s.Replay(start, 0, 0xbeca55e5u);
  const float ha = s.NextValue();
  EXPECT_NE(ha, a);
  s.Replay(start, 0, 0xbeca55e5u);
  EXPECT_EQ(s.NextValue(), ha);
  s.StopReplay();
  EXPECT_NE(s.NextValue(), b);
}

// The x/y generator alone, clocked by hand-made ramps.
struct XYRig {
  MarblesRandomStream stream{0x46454E30u};
  MarblesXYGenerator xy;
  MarblesGroupSettings x = {};
  MarblesGroupSettings y = {};
  XYRig() {
    // The control rate is 2000 Hz. X1..X3 get every scale loaded so any scale_index works.
    xy.Init(&stream, 2000.0f);
    for (int k = 0; k < 3; ++k) {
      for (int s = 0; s < kMarblesScaleCount; ++s) xy.channel(k).quantizer(s).Init(MarblesScales()[s]);
    }
    // Identical mode, bipolar 5 V, register off, spread, bias and steps at 0.5, no deja vu, scale
    // 0, length 8, ratio 1:1.
    x = {kXModeIdentical, kXRangeBipolar5V, 0, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0, 8, {1, 1}};
    y = x;
    y.length = 1;
  }
  // n samples of ramps where the master wraps every `period` samples and the
  // two slaves at half and double speed.
  std::vector<float> Run(int clock_source, int samples, int period) {
    std::vector<float> out;
    // Single-sample buffers: Process runs with n = 1 each call.
    float ext[1], master[1], s0[1], s1[1];
    const MarblesRamps ramps{ext, master, {s0, s1}};
    uint8_t flags = 0;
    for (int i = 0; i < samples; ++i) {
      // Master wraps every period, slave 0 every two periods and slave 1 every half period.
      master[0] = static_cast<float>(i % period) / period;
      s0[0] = static_cast<float>(i % (2 * period)) / (2 * period);
      s1[0] = static_cast<float>(i % (period / 2)) / (period / 2);
      float values[4];
      bool reset = false;
      xy.Process(clock_source, x, y, reset, &flags, ramps, values, 1);
      out.insert(out.end(), values, values + 4);
    }
    return out;
  }
};

int Changes(const std::vector<float>& v, int channel) {
  int n = 0;
  // Counts changes in one channel, stepping 4 floats per sample.
  for (size_t i = 4 + channel; i < v.size(); i += 4) n += v[i] != v[i - 4];
  return n;
}

TEST(MarblesXYGenerator, ChannelsFollowTheirClocks) {
  XYRig rig;
  rig.y.ratio = {1, 4};
  // 40 periods of 100 samples. By the expected counts, T1 is slave 0, T2 the master and T3 slave
  // 1. Y at 1/4 changes 10 times.
  const std::vector<float> v = rig.Run(0, 100 * 40, 100);
  EXPECT_NEAR(Changes(v, 0), 20, 1);  // X1 on T1 (half speed)
  EXPECT_NEAR(Changes(v, 1), 40, 1);  // X2 on T2
  EXPECT_NEAR(Changes(v, 2), 80, 1);  // X3 on T3 (double speed)
  EXPECT_NEAR(Changes(v, 3), 10, 1);  // Y: every fourth master tick
}

TEST(MarblesXYGenerator, SharedClockGivesXTwoAndThreeTheirOwnValuesInStep) {
  XYRig rig;
  // Source 2 drives all three from the master, so each changes once per period, 30 in all.
  const std::vector<float> v = rig.Run(2, 100 * 30, 100);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(Changes(v, k), 30, 1) << k;
  int same = 0;
  for (size_t i = 0; i < v.size(); i += 4) {
    same += v[i] == v[i + 1] || v[i] == v[i + 2] || v[i + 1] == v[i + 2];
  }
  EXPECT_LT(same, 200);  // only before the first draw, when all are 0
}

TEST(MarblesXYGenerator, SharedClockDejaVuRepeatsAllThree) {
  XYRig rig;
  rig.x.deja_vu = 0.5f;
  rig.x.length = 3;
  const std::vector<float> v = rig.Run(2, 100 * 30, 100);
  // Sample each master period in its middle.
  for (int tick = 5; tick + 3 < 29; ++tick) {
    // Float index of sample 50 in a period; starting at tick 5 leaves out the first periods.
    const size_t a = (tick * 100 + 50) * 4;
    const size_t b = ((tick + 3) * 100 + 50) * 4;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v[a + k], v[b + k]) << tick << " " << k;
  }
}

TEST(MarblesXYGenerator, TiltSpreadsTheSpread) {
  XYRig rig;
  rig.x.control_mode = kXModeTilt;
  rig.x.spread = 1.0f;
  // Ten samples are enough: tilt with spread 1 sets X1..X3 to spreads 0, 0.5 and 1.
  rig.Run(0, 10, 100);
  EXPECT_FLOAT_EQ(rig.xy.channel(0).spread, 0.0f);
  EXPECT_FLOAT_EQ(rig.xy.channel(1).spread, 0.5f);
  EXPECT_FLOAT_EQ(rig.xy.channel(2).spread, 1.0f);
}

TEST(MarblesXYGenerator, StepsBelowHalfGlideAboveHalfJump) {
  auto largest_move = [](float steps) {
    XYRig rig;
    rig.x.steps = steps;
    const std::vector<float> v = rig.Run(2, 100 * 40, 100);
    float largest = 0.0f;
    // Skips the first four periods and reads X2 (offset 1, stride 4).
    for (size_t i = 100 * 4 * 4 + 1; i < v.size(); i += 4) {
      largest = std::max(largest, std::fabs(v[i] - v[i - 4]));
    }
    return largest;
  };
  // Steps at 0.45 and 0.8 must both produce moves over 1 V between samples.
  EXPECT_LT(largest_move(0.0f), 0.3f);   // raised-cosine glide over a whole period
  EXPECT_GT(largest_move(0.45f), 1.0f);  // nearly a jump
  EXPECT_GT(largest_move(0.8f), 1.0f);   // quantized steps
}

}  // namespace
}  // namespace fent
