#include "modules/warps/dsp/WarpsOscillator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "modules/warps/dsp/WarpsPitchTables.h"
#include "tests/support/ModuleHarness.h"

namespace fent::warps {
namespace {

TEST(WarpsOscillator, NoteToFrequencyFollowsTheTablesAndHoldsTheTop) {
  struct Case {
    float note;
    float cycles;
    float tolerance;
  };
  const Case cases[] = {
      {69.0f, 0.00458333f, 1e-7f},   {81.0f, 0.00916667f, 1e-7f},  {57.0f, 0.00229167f, 1e-7f},
      {126.5f, 0.1269f, 1e-4f},      {127.0f, 0.125f, 1e-7f},      {140.0f, 0.125f, 1e-7f},
      {140.5f, 0.125f * 1.0293022f, 1e-6f},  // held whole part times the fraction
      {-100.0f, 440.0f * std::pow(2.0f, -117.0f / 12.0f) / 96000.0f, 1e-12f},
  };
  for (const Case& c : cases) EXPECT_NEAR(WarpsNoteToFrequency(c.note), c.cycles, c.tolerance) << c.note;
  EXPECT_EQ(WarpsNoteToFrequency(std::nanf("")), WarpsNoteToFrequency(-48.0f));
}

TEST(WarpsOscillator, TableRowsHaveTheirWorkedValues) {
  EXPECT_FLOAT_EQ(WarpsPitchHigh()[117], 440.0f / 96000.0f);
  EXPECT_FLOAT_EQ(WarpsPitchHigh()[174], 440.0f * std::pow(2.0f, 57.0f / 12.0f) / 96000.0f);
  EXPECT_EQ(WarpsPitchHigh()[175], 0.125f);
  EXPECT_EQ(WarpsPitchHigh()[255], 0.125f);
  EXPECT_FLOAT_EQ(WarpsPitchLow()[255], std::pow(2.0f, 255.0f / 3072.0f));
  EXPECT_NEAR(WarpsSineTable()[256], 1.0f, 1e-7f);
  EXPECT_NEAR(WarpsSineTable()[1280], 1.0f, 1e-7f);  // the extra quarter period
  EXPECT_NEAR(WarpsSineTable()[768], -1.0f, 1e-7f);
}

// n samples of one shape at a note, rendered 24 at a time with a constant
// modulation input.
std::vector<float> Render(int shape, float note, int n, float fm = 0.0f, float* gain = nullptr) {
  WarpsOscillator osc;
  osc.Init(48000.0f);
  std::vector<float> out(n);
  const std::vector<float> input(24, fm);
  for (int i = 0; i < n; i += 24) {
    const float g = osc.Render(shape, input.data(), out.data() + i, 24, note);
    if (gain != nullptr) *gain = g;
  }
  return out;
}

TEST(WarpsOscillator, EveryPeriodicShapeSoundsAnOctaveBelowItsNote) {
  struct Case {
    int shape;
    float note;
    float min_swing, max_swing;
  };
  const Case cases[] = {
      {kWarpsSine, 69.0f, 0.99f, 1.01f},     {kWarpsSine, 100.0f, 0.99f, 1.01f},
      {kWarpsTriangle, 69.0f, 0.9f, 1.1f},   {kWarpsTriangle, 45.0f, 0.9f, 1.1f},
      {kWarpsSaw, 69.0f, 0.9f, 1.1f},        {kWarpsSaw, 93.0f, 0.7f, 1.1f},  // the smoothing rounds its corners
      {kWarpsImpulseTrain, 69.0f, 0.1f, 2.0f},
  };
  for (const Case& c : cases) {
    const std::vector<float> out = Render(c.shape, c.note, 24 * 1000);
    const std::span<const float> settled = std::span(out).subspan(4800);
    EXPECT_TRUE(harness::AllFinite(settled));
    // Half the peak-to-peak swing: the triangle's integrator lets a start-up
    // offset die away slowly, which the ear does not hear.
    const std::span<const float> last = settled.last(4800);
    const auto [lo, hi] = std::minmax_element(last.begin(), last.end());
    const float swing = 0.5f * (*hi - *lo);
    EXPECT_GT(swing, c.min_swing) << c.shape << " " << c.note;
    EXPECT_LT(swing, c.max_swing) << c.shape << " " << c.note;
    EXPECT_NEAR(harness::Cents(harness::PitchHz(settled), harness::NoteHz(c.note - 12.0f)), 0.0, 3.0)
        << c.shape << " " << c.note;
  }
}

TEST(WarpsOscillator, ImpulseTrainGainFallsWithFrequency) {
  float gain = 0.0f;
  Render(kWarpsImpulseTrain, 69.0f, 240, 0.0f, &gain);
  EXPECT_NEAR(gain, 0.025f / 0.0047833f, 0.002f);  // about 5.23 at 220 Hz
  Render(kWarpsImpulseTrain, 81.0f, 240, 0.0f, &gain);
  EXPECT_NEAR(gain, 0.025f / (0.00916667f + 0.0002f), 0.002f);
  Render(kWarpsSaw, 69.0f, 240, 0.0f, &gain);
  EXPECT_EQ(gain, 1.0f);
}

TEST(WarpsOscillator, FrequencyModulationSpeedsTheCorrectedShapesAndShiftsTheSine) {
  // 1 + fm times the frequency: fm 1 doubles the saw's pitch.
  const std::vector<float> doubled = Render(kWarpsSaw, 69.0f, 24 * 1000, 1.0f);
  EXPECT_NEAR(harness::Cents(harness::PitchHz(doubled), harness::NoteHz(69.0)), 0.0, 3.0);
  // A constant input only moves the sine's phase (by fm / 2 cycles).
  const std::vector<float> plain = Render(kWarpsSine, 69.0f, 240);
  const std::vector<float> shifted = Render(kWarpsSine, 69.0f, 240, 1.0f);
  for (int i = 0; i < 240; ++i) EXPECT_NEAR(shifted[i], -plain[i], 2e-3f) << i;
}

TEST(WarpsOscillator, NoiseIsLowPassedAndALoudInputTakesItsPlace) {
  // Silent input: noise, darker at a low note than at a high one.
  const std::vector<float> low = Render(kWarpsNoise, 40.0f, 24 * 1000);
  const std::vector<float> high = Render(kWarpsNoise, 110.0f, 24 * 1000);
  EXPECT_TRUE(harness::AllFinite(low) && harness::AllFinite(high));
  EXPECT_GT(harness::Rms(high), 0.1f);
  EXPECT_GT(harness::Rms(low), 0.005f);
  EXPECT_LT(harness::SpectralCentroidHz(low) * 4.0, harness::SpectralCentroidHz(high));
  // A steady input of 0.5 replaces the noise: the output settles on it.
  const std::vector<float> replaced = Render(kWarpsNoise, 110.0f, 24 * 1000, 0.5f);
  const std::span<const float> tail = std::span(replaced).last(4800);
  for (float x : tail) ASSERT_NEAR(x, 0.5f, 1e-3f);
}

TEST(WarpsOscillator, AChangeOfShapeKeepsThePhaseAndTheFrequencyRampsFromTheLastBlock) {
  WarpsOscillator osc;
  osc.Init(48000.0f);
  EXPECT_FLOAT_EQ(osc.frequency(), 100.0f / 48000.0f);
  const float fm[24] = {};
  float out[24];
  const float target = WarpsNoteToFrequency(69.0f);
  osc.Render(kWarpsSaw, fm, out, 24, 69.0f);
  // Linear from 100 Hz to the target, each step added before its sample.
  const float start = 100.0f / 48000.0f;
  EXPECT_NEAR(osc.phase(), 24.0f * start + (target - start) / 24.0f * 300.0f, 1e-5f);
  EXPECT_EQ(osc.frequency(), target);
  const float phase = osc.phase();
  osc.Render(kWarpsSine, fm, out, 24, 69.0f);
  EXPECT_NEAR(osc.phase(), phase + 24.0f * target, 1e-5f);
}

}  // namespace
}  // namespace fent::warps
