// ANALOG KICK, ANALOG SNARE and ANALOG HAT: how fast each drum dies away and
// how far its pitch sweeps, measured on the models' own outputs (OUT on the
// left, AUX on the right) against the figures their constants give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <utility>

#include "modules/plaits/engines/BassDrumEngine.h"
#include "modules/plaits/engines/HiHatEngine.h"
#include "modules/plaits/engines/PlaitsModelTestRig.h"
#include "modules/plaits/engines/SnareDrumEngine.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

constexpr double kRate = 48000.0;

int Frames(double seconds) { return static_cast<int>(seconds * kRate); }

// Slope of the level in dB per second between two stretches of x, each
// measured as the RMS of width seconds starting at the given time.
double DecayDbPerSecond(std::span<const float> x, double from, double to, double width) {
  const float a = harness::Rms(x.subspan(Frames(from), Frames(width)));
  const float b = harness::Rms(x.subspan(Frames(to), Frames(width)));
  return 20.0 * std::log10(b / a) / (to - from);
}

// Mean frequency in Hz between the first and last rising zero crossing of
// x[begin, end), with the crossing points interpolated between samples.
double CrossingHz(std::span<const float> x, int begin, int end) {
  double first = -1.0, last = -1.0;
  int count = 0;
  for (int i = begin + 1; i < end; ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double at = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0.0) first = at;
      last = at;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * kRate / (last - first) : 0.0;
}

// Decay per sample to dB per second.
double DbPerSecond(double factor) { return 20.0 * std::log10(factor) * kRate; }

struct DecayCase {
  float morph;
  double expected_db_per_second;
  double from, to, width;  // seconds after the strike
};

TEST(BassDrumEngine, OverdriveGainsFromCleanToHard) {
  const auto clean = BassDrumEngine::Overdrive(0.5f);
  EXPECT_NEAR(clean.pre, 0.375f, 1e-6f);
  EXPECT_NEAR(clean.post, 2.8564f, 1e-3f);
  const auto hard = BassDrumEngine::Overdrive(1.0f);
  EXPECT_NEAR(hard.pre, 24.0f, 1e-5f);
  EXPECT_NEAR(hard.post, 1.0f, 1e-6f);
}

// OUT rings a band-pass whose loss is r g per sample (r = 1/(1 + q f), q from
// MORPH); AUX's body envelope falls by 1 - 0.00104 x 2^(-5 morph^2) per sample.
TEST(BassDrumEngine, MorphSetsTheDecayOfBothKicks) {
  const float note = 36.0f;
  const double f0 = 0.00028722224 * std::pow(2.0, (note - 9.0) / 12.0);
  const double g = f0 * (std::numbers::pi + 11.583945 * f0 * f0);
  auto analog = [&](float morph) {
    const double q = 1500.0 * std::pow(2.0, 80.0 * morph / 12.0);
    return DbPerSecond(std::exp(-g / (1.0 + q * f0)));
  };
  auto synthetic = [](float morph) {
    return DbPerSecond(1.0 - 0.0010416667 * std::pow(2.0, -5.0 * morph * morph));
  };
  // OUT (left) and AUX (right).
  const std::pair<bool, DecayCase> cases[] = {
      {false, {0.2f, analog(0.2f), 0.05, 0.15, 0.02}},
      {false, {0.5f, analog(0.5f), 0.3, 0.7, 0.05}},
      {true, {0.5f, synthetic(0.5f), 0.05, 0.25, 0.02}},
      {true, {0.8f, synthetic(0.8f), 0.2, 0.8, 0.05}},
  };
  for (const auto& [aux, c] : cases) {
    const harness::Recording r = testing::PlayModel<BassDrumEngine>(
        testing::ModelParameters(note, 0.0f, 0.5f, c.morph), Frames(c.to + c.width) / 24 + 1);
    EXPECT_NEAR(DecayDbPerSecond(aux ? r.right : r.left, c.from, c.to, c.width),
                c.expected_db_per_second, 0.1 * std::fabs(c.expected_db_per_second))
        << c.morph << " aux " << aux;
  }
}

// HARMONICS sweeps the pitch down at each strike: OUT from 2.7 times the note
// (an FM pulse of 6 ms) when the attack FM is full, AUX from about 4.5 times
// (an envelope of 1920 samples at the top of the knob). Without it both start
// at the note.
TEST(BassDrumEngine, HarmonicsSweepsThePitchDownAtTheStrike) {
  struct Case {
    float harmonics;
    bool aux;
    int early_begin, early_end;
    double low, high;  // early pitch over the settled pitch
  };
  const Case cases[] = {
      {0.0f, false, 60, 960, 0.9, 1.1},  {0.25f, false, 60, 288, 2.5, 2.8},
      {0.0f, true, 110, 590, 0.9, 1.1},  {1.0f, true, 110, 590, 3.6, 4.5},
  };
  for (const Case& c : cases) {
    const harness::Recording r = testing::PlayModel<BassDrumEngine>(
        testing::ModelParameters(60.0f, c.harmonics, 0.5f, 0.9f), 800);
    const std::span<const float> x = c.aux ? std::span<const float>(r.right) : r.left;
    const double early = CrossingHz(x, c.early_begin, c.early_end);
    const double settled = CrossingHz(x, 14400, 19200);
    EXPECT_GT(early / settled, c.low) << c.harmonics << " aux " << c.aux;
    EXPECT_LT(early / settled, c.high) << c.harmonics << " aux " << c.aux;
  }
}

// The shell on OUT rings at the note and dies at the loss of its lowest mode;
// the digital snares on AUX hold for 40 ms (MORPH 0) to 70 ms (MORPH 1), then
// fall by 1 - 0.00208 x 2^(-(60 morph + 7)/12) per sample.
TEST(SnareDrumEngine, ShellRingAndSnareHoldFollowMorph) {
  const float note = 48.0f;
  const double f0 = 0.00028722224 * std::pow(2.0, (note - 9.0) / 12.0);
  const double g = f0 * (std::numbers::pi + f0 * f0 * (10.108047 + 55.787388 * f0 * f0));
  const double curve = 0.5 * (1.0 + 0.5 * (0.5 - 1.0));
  const double q = 2000.0 * std::pow(2.0, 84.0 * curve / 12.0);
  const double shell_rate = DbPerSecond(std::exp(-g / (1.0 + f0 * q)));
  // HARMONICS 0: the shell alone.
  const harness::Recording shell = testing::PlayModel<SnareDrumEngine>(
      testing::ModelParameters(note, 0.0f, 0.5f, 0.5f), 1500);
  EXPECT_NEAR(DecayDbPerSecond(shell.left, 0.3, 0.6, 0.05), shell_rate, 0.1 * std::fabs(shell_rate));
  EXPECT_NEAR(harness::Cents(CrossingHz(shell.left, 4800, 24000), f0 * 47872.34), 0.0, 10.0);

  struct SnareCase {
    float morph;
    int hold;
    float after_hold;  // level 30 ms after the hold over the level at its end
    double tail_from, tail_to, width;
  };
  const SnareCase cases[] = {{0.0f, 1920, 0.5f, 0.05, 0.08, 0.01},
                             {1.0f, 3360, 1.0f, 0.2, 0.6, 0.05}};
  for (const SnareCase& c : cases) {
    // HARMONICS 1: the snares alone; TIMBRE 0: no pitch sweep.
    const harness::Recording r = testing::PlayModel<SnareDrumEngine>(
        testing::ModelParameters(note, 1.0f, 0.0f, c.morph),
        Frames(std::max(c.tail_to + c.width, 0.1)) / 24 + 1);
    const std::span<const float> aux(r.right);
    const float early = harness::Rms(aux.subspan(960, 480));
    const float at_end = harness::Rms(aux.subspan(c.hold - 480, 480));
    const float after = harness::Rms(aux.subspan(c.hold + 1440, 480));
    EXPECT_GT(at_end, 0.85f * early) << c.morph;
    EXPECT_LT(after, c.after_hold * at_end) << c.morph;
    const double rate = DbPerSecond(1.0 - 0.0020833334 * std::pow(2.0, -(60.0 * c.morph + 7.0) / 12.0));
    EXPECT_NEAR(DecayDbPerSecond(aux, c.tail_from, c.tail_to, c.width), rate, 0.15 * std::fabs(rate))
        << c.morph;
  }
}

// OUT's envelope falls by 1 - 0.003 x 2^(-7 morph) per sample; AUX's too
// until it reaches 0.5, then by 1 - 0.0025 x 2^(-3 morph), faster.
TEST(HiHatEngine, MorphSetsTheDecayAndTheRingModHatCutsShort) {
  auto rate = [](double factor, float morph, double scale) {
    return DbPerSecond(1.0 - factor * std::pow(2.0, -scale * morph));
  };
  struct Case {
    float morph;
    bool aux;
    double expected;
    double from, to, width;
  };
  const Case cases[] = {
      {0.0f, false, rate(0.003, 0.0f, 7.0), 0.004, 0.02, 0.004},
      {0.5f, false, rate(0.003, 0.5f, 7.0), 0.05, 0.25, 0.02},
      {0.5f, true, rate(0.003, 0.5f, 7.0), 0.01, 0.06, 0.01},
      {0.5f, true, rate(0.0025, 0.5f, 3.0), 0.12, 0.2, 0.01},
  };
  for (const Case& c : cases) {
    const harness::Recording r = testing::PlayModel<HiHatEngine>(
        testing::ModelParameters(60.0f, 0.0f, 0.5f, c.morph), Frames(c.to + c.width) / 24 + 1);
    const std::span<const float> x = c.aux ? std::span<const float>(r.right) : r.left;
    EXPECT_NEAR(DecayDbPerSecond(x, c.from, c.to, c.width), c.expected,
                0.1 * std::fabs(c.expected))
        << c.morph << " aux " << c.aux;
  }
}

}  // namespace
}  // namespace fent::plaits
