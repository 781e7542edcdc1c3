/*
 * Checks the shared DSP building blocks against direct computations: the sine table and its two
 * phase forms, the filters' coefficients and their pass and stop gains, the block ramp, the soft
 * limiter's shape, and the two variable oscillators. Each oscillator is rendered block after block
 * into one signal by RenderBlocks. The first 4800 samples are dropped as settling time. The rest
 * must be finite, bounded and loud enough, and within a cent of the asked pitch; pitch is measured
 * with the sample rate set to 1, so it stays in cycles per sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/dsp/PlaitsOnePole.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSineTable.h"
#include "modules/plaits/dsp/PlaitsSoftLimit.h"
#include "modules/plaits/dsp/PlaitsSvf.h"
#include "modules/plaits/dsp/PlaitsVariableSawOscillator.h"
#include "modules/plaits/dsp/PlaitsVariableShapeOscillator.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

using harness::Cents;
using harness::PitchHz;

TEST(PlaitsSineTable, MatchesTheSineAndReadsQuarterTurns) {
  for (int i = 0; i < kPlaitsSineTableSize; ++i) {
    // Entry i holds the sine of i/512 of a turn, to within 1e-7.
    EXPECT_NEAR(kPlaitsSineTable.v[i], std::sin(2.0 * std::numbers::pi * i / 512.0), 1e-7) << i;
  }
  EXPECT_EQ(PlaitsSine(0.25f), 1.0f);
  // The integer form counts 2^32 per turn, so 1 << 30 is a quarter turn and reads exactly 1;
  // 0xC0000000 below is three quarters of a turn, so it reads -1.
  EXPECT_EQ(PlaitsSine(uint32_t{1} << 30), 1.0f);
  EXPECT_EQ(PlaitsCosine(0.0f), 1.0f);
  // 0.1 of a turn is 0.2 pi radians; this phase falls between table entries, hence the looser
  // 1e-4.
  EXPECT_NEAR(PlaitsSine(0.1f), std::sin(0.2 * std::numbers::pi), 1e-4);
  EXPECT_NEAR(PlaitsSine(uint32_t{0xC0000000u}), -1.0f, 1e-7f);
}

TEST(PlaitsFilters, CoefficientsFollowTheTangentApproximations) {
  PlaitsSvf svf;
  svf.Init();
  // g is close to tan(0.01 pi) = 0.0314263, and h agrees with 1 / (1 + r g + g^2) = 1 / 1.0013 for
  // r = 0.01.
  EXPECT_NEAR(svf.g(), 0.03142751f, 1e-7f);
  EXPECT_NEAR(svf.r(), 0.01f, 1e-7f);
  EXPECT_NEAR(svf.h(), 0.9986997f, 1e-6f);
  svf.SetFQ(0.25f, 1.0f, PlaitsTangent::kFast);
  // At a quarter of the rate the fast form gives 0.966 where tan(pi/4) is 1, so it drifts low near
  // the top of its range.
  EXPECT_NEAR(svf.g(), 0.966f, 1e-3f);
  // The accurate form stays close to tan(pi f) up to a quarter of the rate.
  for (float f : {0.01f, 0.1f, 0.2f, 0.25f}) {
    EXPECT_NEAR(PlaitsTanAccurate(f), std::tan(std::numbers::pi * f), 0.01) << f;
  }
  PlaitsOnePole one_pole;
  one_pole.Init();
  EXPECT_NEAR(one_pole.g(), 0.03142751f, 1e-7f);
  // gi is 1 / (1 + g) = 1 / 1.0314275.
  EXPECT_NEAR(one_pole.gi(), 0.96953f, 1e-5f);
}

TEST(PlaitsFilters, SvfAndOnePolePassLowsAndStopHighs) {
  // Steady-state gain for a sine of frequency f through a filter at 0.02.
  auto gain = [](float f, auto process) {
    float peak = 0.0f;
    for (int i = 0; i < 8000; ++i) {
      const float y = process(std::sin(2.0f * std::numbers::pi_v<float> * f * i));
      // Only the second half is measured, so the filter's start-up transient has died away.
      if (i > 4000) peak = std::max(peak, std::fabs(y));
    }
    return peak;
  };
  for (float f : {0.002f, 0.2f}) {
    PlaitsSvf svf;
    svf.Init();
    svf.SetFQ(0.02f, 0.7f, PlaitsTangent::kAccurate);
    const float lp = gain(f, [&](float x) { return svf.ProcessLowPass(x); });
    PlaitsOnePole one_pole;
    one_pole.Init();
    one_pole.SetF(0.02f, PlaitsTangent::kFast);
    const float lp1 = gain(f, [&](float x) { return one_pole.Process(x); });
    if (f < 0.02f) {
      EXPECT_NEAR(lp, 1.0f, 0.05f);
      EXPECT_NEAR(lp1, 1.0f, 0.05f);
    } else {
      // At f = 0.2, ten times the cutoff, the two-pole filter must cut below 0.02, while the
      // one-pole, which falls more slowly, only has to get below 0.15.
      EXPECT_LT(lp, 0.02f);
      EXPECT_LT(lp1, 0.15f);
    }
  }
}

TEST(PlaitsParameterInterpolator, RampsToTheTargetAndKeepsIt) {
  float kept = 0.0f;
  {
    PlaitsParameterInterpolator ramp(&kept, 1.0f, 24);
    // Each call adds (1 - 0) / 24, so call k reads k/24 and the last one lands on the target.
    for (int k = 1; k <= 24; ++k) EXPECT_NEAR(ramp.Next(), k / 24.0f, 1e-6f) << k;
  }
  // The destructor wrote the reached value back when the ramp left its scope.
  EXPECT_NEAR(kept, 1.0f, 1e-6f);
  {
    // An empty block moves nothing.
    PlaitsParameterInterpolator ramp(&kept, 5.0f, 0);
  }
  // With n = 0 the increment is 0, so the write-back leaves kept unchanged.
  EXPECT_NEAR(kept, 1.0f, 1e-6f);
}

TEST(PlaitsSoftLimit, ShapeAndLimits) {
  // Inputs of 3 and beyond clamp to 1; the curve is odd and gives 28/36 at 1.
  EXPECT_EQ(PlaitsSoftLimit(3.0f), 1.0f);
  EXPECT_NEAR(PlaitsSoftLimit(1.0f), 28.0f / 36.0f, 1e-7f);
  EXPECT_EQ(PlaitsSoftLimit(0.0f), 0.0f);
  EXPECT_EQ(PlaitsSoftLimit(-1.0f), -PlaitsSoftLimit(1.0f));
  EXPECT_EQ(PlaitsSoftLimit(10.0f), 1.0f);
  EXPECT_EQ(PlaitsSoftLimit(-10.0f), -1.0f);
  EXPECT_NEAR(PlaitsSoftLimit(2.999f), 1.0f, 1e-4f);  // continuous with the clamp
}

// Renders an oscillator for `blocks` blocks of 24 into one signal.
template <typename RenderBlock>
std::vector<float> RenderBlocks(int blocks, RenderBlock render) {
  std::vector<float> out(static_cast<size_t>(blocks) * kPlaitsBlockSize);
  // Block b starts at sample b * kPlaitsBlockSize; 1500 blocks of 24 make 36000 samples.
  for (int b = 0; b < blocks; ++b) render(out.data() + b * kPlaitsBlockSize);
  return out;
}

float Mean(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += v;
  return static_cast<float>(sum / x.size());
}

struct ShapeCase {
  float waveshape;
  float pulse_width;
  float frequency;  // cycles per sample
};

TEST(PlaitsVariableShapeOscillator, EveryShapePlaysInTuneWithinRange) {
  const ShapeCase cases[] = {
      {0.0f, 0.5f, 0.005f},   // triangle
      {0.5f, 0.5f, 0.0137f},  // saw
      {1.0f, 0.5f, 0.021f},   // square
      {1.0f, 0.2f, 0.009f},   // narrow pulse
      {0.25f, 0.7f, 0.031f},  // between triangle and saw
      {0.5f, 0.5f, 0.11f},    // high saw
  };
  for (const ShapeCase& c : cases) {
    PlaitsVariableShapeOscillator osc;
    osc.Init();
    const std::vector<float> out = RenderBlocks(1500, [&](float* o) {
      osc.RenderUnsynced(c.frequency, c.pulse_width, c.waveshape, o, kPlaitsBlockSize);
    });
    const std::vector<float> settled(out.begin() + 4800, out.end());
    EXPECT_TRUE(harness::AllFinite(out));
    EXPECT_LT(harness::Peak(settled), 1.3f) << c.waveshape;
    EXPECT_GT(harness::Rms(settled), 0.2f) << c.waveshape;
    EXPECT_NEAR(Cents(PitchHz(settled, 1.0, 1e-4), c.frequency), 0.0, 1.0) << c.waveshape;
    // Only the symmetric width is expected to centre on zero; other widths shift the mean.
    if (c.pulse_width == 0.5f) {
      EXPECT_NEAR(Mean(settled), 0.0f, 0.03f) << c.waveshape;
    }
  }
}

TEST(PlaitsVariableShapeOscillator, HardSyncLocksToTheMaster) {
  for (float ratio : {1.37f, 2.5f, 3.9f}) {
    PlaitsVariableShapeOscillator osc;
    osc.Init();
    const float master = 0.0071f;
    const std::vector<float> out = RenderBlocks(1500, [&](float* o) {
      // The slave runs at ratio times the master and is hard-synced to it, so the output's period
      // must follow the master.
      osc.RenderSynced(master, master * ratio, 0.5f, 0.5f, o, kPlaitsBlockSize);
    });
    const std::vector<float> settled(out.begin() + 4800, out.end());
    EXPECT_TRUE(harness::AllFinite(out));
    EXPECT_LT(harness::Peak(settled), 1.3f);
    // The master's fundamental may be weak beside the slave's partials.
    EXPECT_NEAR(Cents(PitchHz(settled, 1.0, 1e-4, 0.02), master), 0.0, 1.0) << ratio;
  }
}

TEST(PlaitsVariableShapeOscillator, PulseWidthIsHeldAwayFromTheEdges) {
  PlaitsVariableShapeOscillator osc;
  osc.Init();
  float out[kPlaitsBlockSize];
  osc.RenderUnsynced(0.2f, 0.3f, 1.0f, out, kPlaitsBlockSize);
  // At f = 0.2 the width 0.3 is raised to 0.4, which is 2f.
  EXPECT_NEAR(osc.pulse_width(), 0.4f, 1e-6f);
  osc.RenderUnsynced(0.3f, 0.1f, 1.0f, out, kPlaitsBlockSize);
  // At f = 0.3 the lower and upper limits cross, and the width settles at the middle, 0.5.
  EXPECT_NEAR(osc.pulse_width(), 0.5f, 1e-6f);
}

TEST(PlaitsVariableSawOscillator, PlaysInTuneFromNotchedSawToTriangle) {
  for (float waveshape : {0.0f, 0.5f, 1.0f}) {
    PlaitsVariableSawOscillator osc;
    osc.Init();
    const float f = 0.0093f;
    const std::vector<float> out =
        RenderBlocks(1500, [&](float* o) { osc.Render(f, 0.6f, waveshape, o, kPlaitsBlockSize); });
    const std::vector<float> settled(out.begin() + 4800, out.end());
    EXPECT_TRUE(harness::AllFinite(out));
    EXPECT_LT(harness::Peak(settled), 1.3f) << waveshape;
    EXPECT_GT(harness::Rms(settled), 0.2f) << waveshape;
    EXPECT_NEAR(Cents(PitchHz(settled, 1.0, 1e-4), f), 0.0, 1.0) << waveshape;
  }
}

}  // namespace
}  // namespace fent::plaits
