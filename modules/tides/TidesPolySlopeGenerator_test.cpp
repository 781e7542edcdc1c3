/*
 * Tests the four-channel slope generator through its public Render call. A Drive helper splits a
 * run into 8-frame calls and builds the gate flag bytes, and a Channel helper reads one value from
 * the interleaved output. The cases check how SHIFT picks a ratio set with hysteresis, that
 * frequency mode runs the channels at their ratios, and that looping phase mode delays channels
 * exactly. They also check that amplitude and gates modes scale by SHIFT, the AD and AR ramp
 * shapes, and that every mode stays finite and within ±10 at extreme knobs.
 */
#include "modules/tides/TidesPolySlopeGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fent {
namespace {

// Defaults of 0.5 put every knob at its middle, and SHIFT 0.5 is the setting the amplitude and
// gates tests expect to be silent.
struct Knobs {
  float slope = 0.5f, shape = 0.5f, smoothness = 0.5f, shift = 0.5f;
};

// Runs the generator for frames in calls of 8 with a gate that rises at
// frame 0 and stays high until gate_frames, returning frames x 4 values.
std::vector<float> Drive(TidesPolySlopeGenerator& g, int ramp, int mode, int frames, float f,
                       const Knobs& k, int gate_frames = 1 << 30) {
  std::vector<float> out(static_cast<size_t>(frames) * 4);
  std::vector<uint8_t> flags(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    const bool high = i < gate_frames;
    const bool was = i > 0 && i - 1 < gate_frames;
    // Flag 3 is high plus rising edge, and 4 is a falling edge without the high bit. With
    // gate_frames 300, frame 0 gets 3, frames 1..299 get 1, frame 300 gets 4 and later frames get
    // 0. The default 1 << 30 keeps the gate high for any run these tests use.
    flags[static_cast<size_t>(i)] = static_cast<uint8_t>(high ? (was ? 1 : 3) : (was ? 4 : 0));
  }
  // Splitting the run makes the generator carry its state across calls, so a run of 20 frames
  // renders as 8, 8 and 4.
  for (int at = 0; at < frames; at += 8) {
    const int n = std::min(8, frames - at);
    g.Render(ramp, mode, flags.data() + at, out.data() + static_cast<size_t>(at) * 4, n, f,
             k.slope, k.shape, k.smoothness, k.shift);
  }
  return out;
}

float Channel(const std::vector<float>& out, int frame, int k) {
  // Four values per frame, so frame 3 of channel 2 sits at index 14.
  return out[static_cast<size_t>(frame) * 4 + static_cast<size_t>(k)];
}

TEST(TidesPolySlopeGenerator, RatioSetChangesOnlyPastTheHysteresis) {
  // SHIFT values by 21 * SHIFT - 0.5; each row starts from the previous one.
  struct Case {
    float x;
    int row;
  };
  // Starting from row 10, x 10.54 stays on row 10 while 10.56 moves to 11. Going back, 10.46 keeps
  // row 11 and 10.44 returns to 10. The ends x -0.5 and 20.5 are SHIFT 0 and 1, giving rows 0 and
  // 20. The jump to 3.4 shows that a large move lands straight on the nearest row.
  const Case steps[] = {{10.0f, 10}, {10.54f, 10}, {10.56f, 11}, {10.46f, 11},
                        {10.44f, 10}, {10.0f, 10},  {-0.5f, 0},   {20.5f, 20},
                        {10.0f, 10},  {3.4f, 3},    {10.0f, 10}};
  TidesPolySlopeGenerator g;
  g.Reset();
  // The public field starts the walk at row 10, so the first case, x 10.0, tests holding a row
  // rather than choosing one.
  g.ratio_index_ = 10;
  for (const Case& c : steps) {
    Knobs k;
    k.shift = (c.x + 0.5f) / 21.0f;
    Drive(g, kTidesRampLooping, kTidesOutputFrequency, 8, 0.01f, k);
    EXPECT_EQ(g.ratio_index(), c.row) << c.x;
  }
  // Other modes keep the chosen set.
  Knobs k;
  k.shift = 0.0f;
  // SHIFT 0 is x -0.5, which picks row 0 in frequency mode, yet in phase mode the row stays at 10.
  Drive(g, kTidesRampLooping, kTidesOutputPhase, 8, 0.01f, k);
  EXPECT_EQ(g.ratio_index(), 10);
}

TEST(TidesPolySlopeGenerator, FrequencyModeRunsTheChannelsAtTheirRatios) {
  // Row 20: ratios 1, 2, 4, 8. Count the wraps of each channel's phase.
  TidesPolySlopeGenerator g;
  g.Reset();
  Knobs k;
  // SHIFT 1 is x 20.5, which the previous test shows picks row 20.
  k.shift = 1.0f;
  const float f = 0.001f;
  int wraps[4] = {};
  float last[4] = {};
  // All flags 1 keep the gate high with no edge, so the looping ramp is never restarted.
  std::vector<uint8_t> flags(8, 1);
  float out[32];
  // Reading the phases after each 8-frame call misses no wrap, since the fastest channel moves 8 ×
  // 0.008 = 0.064 of a cycle per call.
  for (int call = 0; call < 1000; ++call) {
    g.Render(kTidesRampLooping, kTidesOutputFrequency, flags.data(), out, 8, f, k.slope, k.shape,
             k.smoothness, k.shift);
    for (int c = 0; c < 4; ++c) {
      if (g.phase(c) < last[c]) ++wraps[c];
      last[c] = g.phase(c);
    }
  }
  // 8000 frames at 0.001 cycles per frame: 8 cycles of channel 1.
  EXPECT_NEAR(wraps[0], 8, 1);
  EXPECT_NEAR(wraps[1], 16, 1);
  EXPECT_NEAR(wraps[2], 32, 1);
  EXPECT_NEAR(wraps[3], 64, 1);
}

TEST(TidesPolySlopeGenerator, LoopingPhaseModeOffsetsEachChannelByAThirdOfShiftMore) {
  // 128 frames a cycle; SHIFT 0.875 (-0.125) moves channel k back (ahead)
  // by k quarter cycles, which are 32 frames. The steps are exact in binary,
  // so each channel is channel 1 moved in time, bit for bit.
  struct Case {
    float shift;
    int lag;  // frames channel k + 1 trails channel 1 by, per k
  };
  const Case cases[] = {{0.875f, 32}, {0.125f, -32}};
  for (const Case& c : cases) {
    // Smoothness 0.8 is above the middle, so the exact comparison covers the folding path as well
    // as the smoothing one.
    for (float smoothness : {0.5f, 0.8f}) {
      TidesPolySlopeGenerator g;
      g.Reset();
      Knobs k;
      k.shift = c.shift;
      k.slope = 0.3f;
      k.smoothness = smoothness;
      const std::vector<float> out =
          Drive(g, kTidesRampLooping, kTidesOutputPhase, 1024, 1.0f / 128.0f, k);
      for (int ch = 1; ch < 4; ++ch) {
        // Frames 512..639 are one whole cycle after a settling stretch. The furthest look back is
        // 512 − 96 = 416 and the furthest look ahead is 639 + 96 = 735, both inside the 1024
        // frames.
        for (int frame = 512; frame < 640; ++frame) {
          // ASSERT_EQ compares bit for bit, so any rounding difference between channels fails.
          ASSERT_EQ(Channel(out, frame, ch), Channel(out, frame - c.lag * ch, 0))
              << "shift " << c.shift << " smoothness " << smoothness << " channel " << ch
              << " frame " << frame;
        }
      }
    }
  }
}

TEST(TidesPolySlopeGenerator, AmplitudeModeIsSilentAtTheMiddleAndTheEndOfShift) {
  for (float shift : {0.5f, 1.0f}) {
    for (int ramp : {kTidesRampAd, kTidesRampLooping, kTidesRampAr}) {
      TidesPolySlopeGenerator g;
      g.Reset();
      Knobs k;
      k.shift = shift;
      // Two calls so that the smoothed shift has reached its target.
      Drive(g, ramp, kTidesOutputAmplitude, 8, 0.01f, k);
      const std::vector<float> out = Drive(g, ramp, kTidesOutputAmplitude, 64, 0.01f, k);
      for (float v : out) ASSERT_NEAR(v, 0.0f, 1e-6f) << shift << " " << ramp;
    }
  }
}

TEST(TidesPolySlopeGenerator, GatesModeScalesTheShapedSlopeByTheBipolarLevel) {
  // Only channel 0's extremes are kept, and lo and hi start at 0, so a signal wholly on one side
  // of zero reports 0 for the other side.
  auto peak_of_first = [](float shift) {
    TidesPolySlopeGenerator g;
    g.Reset();
    Knobs k;
    k.shift = shift;
    Drive(g, kTidesRampLooping, kTidesOutputGates, 8, 0.01f, k);
    const std::vector<float> out = Drive(g, kTidesRampLooping, kTidesOutputGates, 400, 0.01f, k);
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 400; ++i) {
      lo = std::min(lo, Channel(out, i, 0));
      hi = std::max(hi, Channel(out, i, 0));
    }
    return std::pair{lo, hi};
  };
  // SHIFT 1 is the full positive level, swinging channel 0 by about ±5.
  const auto full = peak_of_first(1.0f);
  EXPECT_NEAR(full.second, 5.0f, 0.3f);
  EXPECT_NEAR(full.first, -5.0f, 0.3f);
  const auto silent = peak_of_first(0.5f);
  EXPECT_EQ(silent.first, 0.0f);
  EXPECT_EQ(silent.second, 0.0f);
  // SHIFT 0.25 lies halfway between the silent middle and the bottom end, so the test expects the
  // signal inverted, with a positive peak of about half of 5.
  const auto inverted = peak_of_first(0.25f);
  EXPECT_NEAR(inverted.second, 2.5f, 0.2f);
}

TEST(TidesPolySlopeGenerator, AdPlaysOneCyclePerRisingEdgeThenRests) {
  TidesPolySlopeGenerator g;
  g.Reset();
  Knobs k;
  // At 0.01 cycles per frame a cycle lasts 100 frames. The gate rises only at frame 0, so just one
  // cycle plays even though the gate stays high.
  const std::vector<float> out = Drive(g, kTidesRampAd, kTidesOutputGates, 400, 0.01f, k);
  // One cycle of 100 frames: the plain triangle on channel 2 rises then falls.
  float top = 0.0f;
  for (int i = 0; i < 100; ++i) top = std::max(top, Channel(out, i, 1));
  EXPECT_NEAR(top, 8.0f, 0.1f);
  // Frames 100..109 are left out as a margin around the end of the cycle.
  for (int i = 110; i < 400; ++i) {
    ASSERT_EQ(Channel(out, i, 1), 0.0f) << i;
    ASSERT_EQ(Channel(out, i, 3), 8.0f) << i << ": end-of-cycle gate";
  }
  EXPECT_EQ(Channel(out, 10, 3), 0.0f);
  // With SLOPE 0.5, frame 10 is still in the rise and frame 70 is in the fall, as channel 2
  // reports them.
  EXPECT_EQ(Channel(out, 10, 2), 0.0f) << "still rising";
  EXPECT_EQ(Channel(out, 70, 2), 8.0f) << "falling";
}

TEST(TidesPolySlopeGenerator, ArHoldsAtTheTopWhileTheGateIsHighThenReleases) {
  TidesPolySlopeGenerator g;
  g.Reset();
  Knobs k;
  k.shift = 1.0f;
  // The gate is high for frames 0..299 and falls at frame 300.
  const std::vector<float> out = Drive(g, kTidesRampAr, kTidesOutputGates, 600, 0.01f, k, 300);
  // Frame 200 is well inside the gate, where channel 0 should be held near 8 and channel 2 should
  // read 8.
  EXPECT_NEAR(Channel(out, 200, 0), 8.0f, 0.01f);
  EXPECT_EQ(Channel(out, 200, 2), 8.0f);
  EXPECT_NEAR(Channel(out, 599, 0), 0.0f, 1e-3f);
  EXPECT_EQ(Channel(out, 599, 3), 8.0f);
  // The release falls steadily from the top.
  for (int i = 301; i < 400; ++i) ASSERT_LE(Channel(out, i, 0), Channel(out, i - 1, 0) + 1e-4f) << i;
}

TEST(TidesPolySlopeGenerator, EveryRoutineStaysFiniteAndInRangeAtExtremeKnobs) {
  // Three ramp modes × four output modes × 27 knob sets × three frequencies make 972 runs of 64
  // frames. The gate falls at frame 40, so every run sees both a rising and a falling edge.
  const float extremes[] = {0.0f, 0.5f, 1.0f};
  for (int ramp = 0; ramp < 3; ++ramp) {
    for (int mode = 0; mode < 4; ++mode) {
      for (float slope : extremes) {
        for (float shape : extremes) {
          for (float smooth : extremes) {
            for (float f : {0.00001f, 0.01f, 0.3f}) {
              TidesPolySlopeGenerator g;
              g.Reset();
              Knobs k{slope, shape, smooth, 0.9f};
              const std::vector<float> out = Drive(g, ramp, mode, 64, f, k, 40);
              for (float v : out) {
                ASSERT_TRUE(std::isfinite(v)) << ramp << mode << slope << shape << smooth << f;
                ASSERT_LT(std::fabs(v), 10.0f) << ramp << mode << slope << shape << smooth << f;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace fent
