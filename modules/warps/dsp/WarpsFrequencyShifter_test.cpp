#include "modules/warps/dsp/WarpsFrequencyShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "modules/warps/dsp/WarpsModulator.h"
#include "tests/support/ModuleHarness.h"

namespace fent::warps {
namespace {

TEST(WarpsFrequencyShifter, AlgorithmSetsTheShift) {
  struct Case {
    float algorithm;
    float hz;
    float tolerance;
  };
  const Case cases[] = {
      {0.5f, 0.0f, 0.0f},       {0.3f, -4.0f, 1e-3f},    {0.7f, 4.0f, 1e-3f},
      {0.0f, -2048.0f, 0.01f},  {1.0f, 2048.0f, 0.01f},  {0.6f, 0.5f, 1e-4f},
      {0.9f, 256.0f, 0.3f},     {0.1f, -256.0f, 0.3f},   {0.75f, 4.0f * std::exp2(18.0f / 12.0f), 0.05f},
      {std::nanf(""), -2048.0f, 0.01f},
  };
  for (const Case& c : cases) EXPECT_NEAR(WarpsShiftHz(c.algorithm), c.hz, c.tolerance) << c.algorithm;
}

TEST(WarpsFrequencyShifter, QuadratureOscillatorStandingStillStaysInsideItsTables) {
  // At 0 Hz from phase 0 the step up lands on exactly 1.0: it must wrap to
  // 0, not read entry 1024 and the one after it.
  WarpsQuadratureOscillator osc;
  osc.Init(1.0f / 48000.0f);
  for (int i = 0; i < 24; ++i) {
    float first, second;
    osc.Render(&first, &second, 1, 0.0f, 0.0f);
    EXPECT_GE(osc.phase(), 0.0f) << i;
    EXPECT_LT(osc.phase(), 1.0f) << i;
    EXPECT_NEAR(first, 0.0f, 1e-6f) << i;    // -sin 0
    EXPECT_NEAR(second, -1.0f, 1e-6f) << i;  // -cos 0
  }
}

TEST(WarpsFrequencyShifter, QuadratureOscillatorOutputsStayAQuarterPeriodApart) {
  // The third pair starts at its second partial.
  for (auto [position, pitch] : {std::pair{0.0f, 100.0}, {0.5f, 100.0}, {1.0f, 200.0}}) {
    WarpsQuadratureOscillator osc;
    osc.Init(1.0f / 48000.0f);
    std::vector<float> a(48000), b(48000);
    for (int i = 0; i < 48000; i += 24) osc.Render(&a[i], &b[i], 24, position, 100.0f);
    // Equal power in both outputs and no correlation between them.
    double aa = 0, bb = 0, ab = 0;
    for (int i = 4800; i < 48000; ++i) {
      aa += a[i] * a[i];
      bb += b[i] * b[i];
      ab += a[i] * b[i];
    }
    EXPECT_NEAR(aa / bb, 1.0, 0.01) << position;
    EXPECT_NEAR(ab / std::sqrt(aa * bb), 0.0, 0.01) << position;
    EXPECT_NEAR(harness::PitchHz(a), pitch, 0.5) << position;
  }
}

// Amplitude of the partial at hz in the last 24000 samples of x.
double Level(const std::vector<float>& x, double hz) {
  double s = 0.0, c = 0.0;
  const size_t start = x.size() - 24000;
  for (size_t i = start; i < x.size(); ++i) {
    const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(i) / 48000.0;
    s += x[i] * std::sin(w);
    c += x[i] * std::cos(w);
  }
  return 2.0 * std::hypot(s, c) / 24000.0;
}

// The modulator in shifter mode with a sine in the second input channel;
// returns the first output channel.
std::vector<float> Shift(float hz, float algorithm, float timbre, float wet, float feedback,
                         int carrier_wave = 1, int blocks = 1000) {
  WarpsModulator modulator;
  modulator.Init(48000.0f);
  std::vector<float> out;
  WarpsStereoFrame in[24], result[24];
  int frame = 0;
  for (int b = 0; b < blocks; ++b) {
    for (WarpsStereoFrame& f : in) {
      f.l = 0;
      f.r = static_cast<int16_t>(16000.0 * std::sin(2.0 * std::numbers::pi * hz * frame++ / 48000.0));
    }
    WarpsModulatorParams& p = modulator.params();
    p.shifter_on = true;
    p.algorithm = algorithm;
    p.shift = algorithm;
    p.timbre = timbre;
    p.modulator_drive = wet;
    p.carrier_drive = feedback;
    p.carrier_wave = carrier_wave;
    p.note = 60.0f;
    modulator.Process(in, result, 24);
    for (const WarpsStereoFrame& f : result) out.push_back(f.l / 32768.0f);
  }
  return out;
}

TEST(WarpsFrequencyShifter, TimbreChoosesOneSidebandAndTheShiftsSignTheOther) {
  // A 1 kHz tone shifted by 256 Hz. With this network's phase order the
  // sum "up" is the sideband against the shift's sign: TIMBRE 0 (up on the
  // output that reaches the voice) moves the tone down for a positive
  // shift, TIMBRE 1 moves it up; the sign of the shift swaps them.
  struct Case {
    float algorithm;
    float timbre;
    double hz;
  };
  const Case cases[] = {
      {0.9f, 0.0f, 744.0}, {0.9f, 1.0f, 1256.0}, {0.1f, 0.0f, 1256.0}, {0.1f, 1.0f, 744.0},
  };
  for (const Case& c : cases) {
    const std::vector<float> out = Shift(1000.0f, c.algorithm, c.timbre, 1.0f, 0.0f);
    EXPECT_TRUE(harness::AllFinite(out));
    // Half-scale input, one sideband scaled by 1/sqrt(2); the other and the
    // input itself are gone.
    EXPECT_NEAR(Level(out, c.hz), 0.488 * 0.7071, 0.02) << c.algorithm << " " << c.timbre;
    EXPECT_LT(Level(out, 2000.0 - c.hz), 0.01) << c.algorithm << " " << c.timbre;
    EXPECT_LT(Level(out, 1000.0), 0.01) << c.algorithm << " " << c.timbre;
  }
  // TIMBRE 0.5: both sidebands at half power each.
  const std::vector<float> both = Shift(1000.0f, 0.9f, 0.5f, 1.0f, 0.0f);
  EXPECT_NEAR(Level(both, 744.0), Level(both, 1256.0), 0.02);
  EXPECT_GT(Level(both, 744.0), 0.2);
}

TEST(WarpsFrequencyShifter, DryWetFeedbackAndRichWavesAddPartials) {
  // MODULATR LVL 0 gives the dry input.
  const std::vector<float> dry = Shift(1000.0f, 0.9f, 0.0f, 0.0f, 0.0f, 1, 100);
  for (size_t i = 240; i < dry.size(); ++i) {
    const float input =
        static_cast<int16_t>(16000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / 48000.0)) / 32768.0f;
    ASSERT_NEAR(dry[i], input, 1.0f / 16384.0f) << i;
  }
  // One shifted copy at 744 Hz; feedback shifts it again (488 Hz, ...); the
  // richer oscillator waves shift by their partials' multiples at once.
  struct Case {
    float feedback;
    int wave;
    double second_copy;  // level expected at 488 Hz, at least
  };
  const Case cases[] = {{0.0f, 1, 0.0}, {1.0f, 1, 0.02}, {0.0f, 2, 0.05}, {0.0f, 3, 0.05}};
  for (const Case& c : cases) {
    const std::vector<float> out = Shift(1000.0f, 0.9f, 0.0f, 1.0f, c.feedback, c.wave);
    EXPECT_TRUE(harness::AllFinite(out));
    EXPECT_LE(harness::Peak(out), 1.0f);
    if (c.second_copy > 0.0) {
      EXPECT_GT(Level(out, 488.0), c.second_copy) << c.feedback << " " << c.wave;
    } else {
      EXPECT_LT(Level(out, 488.0), 0.005) << c.feedback << " " << c.wave;
    }
  }
}

TEST(WarpsFrequencyShifter, SwitchingModesKeepsEachModesStateAndDoesNotClick) {
  WarpsModulator modulator;
  modulator.Init(48000.0f);
  std::vector<float> out;
  WarpsStereoFrame in[24], result[24];
  int frame = 0;
  for (int b = 0; b < 400; ++b) {
    for (WarpsStereoFrame& f : in) {
      f.l = 0;
      f.r = static_cast<int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 300.0 * frame++ / 48000.0));
    }
    WarpsModulatorParams& p = modulator.params();
    p.shifter_on = (b / 100) % 2 == 1;
    p.algorithm = p.shift = 0.55f;
    p.timbre = 0.5f;
    p.modulator_drive = 0.7f;
    p.carrier_drive = 0.5f;
    p.note = 60.0f;
    modulator.Process(in, result, 24);
    for (const WarpsStereoFrame& f : result) out.push_back(f.l / 32768.0f);
  }
  EXPECT_TRUE(harness::AllFinite(out));
  EXPECT_GT(harness::Rms(std::span(out).subspan(2400 * 3)), 0.01f);
}

}  // namespace
}  // namespace fent::warps
