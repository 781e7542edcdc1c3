// The organ and chip voices the chord models are made of.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "modules/plaits/dsp/oscillators/PlaitsSteppedTriangleOscillator.h"
#include "modules/plaits/dsp/oscillators/PlaitsStringSynthOscillator.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

TEST(PlaitsStringSynthOscillator, PlaysTheRegistrationAndFallsSilentAtTheTop) {
  // Index 0 sounds at the note and index 5 two octaves up, so f 0.005 at 48 kHz gives 240 Hz and
  // 960 Hz.
  const float saw_at_note[7] = {1, 0, 0, 0, 0, 0, 0};
  const float square_two_up[7] = {0, 0, 0, 0, 0, 1, 0};
  struct Case {
    const float* registration;
    float f;
    double hz;  // the lowest component, at 48 kHz
    bool sounds;
  };
  const Case cases[] = {
      {saw_at_note, 0.005f, 240.0, true},
      {square_two_up, 0.005f, 960.0, true},
      // 8f above 8: the doublings run out and nothing is added.
      {saw_at_note, 1.1f, 0.0, false},
  };
  for (const Case& c : cases) {
    PlaitsStringSynthOscillator osc;
    osc.Init();
    std::vector<float> out(24 * 1000, 0.0f);
    // The oscillator adds into out, so the buffer starts zeroed and receives 1000 blocks of 24
    // samples.
    for (size_t b = 0; b < 1000; ++b) osc.Render(c.registration, c.f, 1.0f, &out[b * 24], 24);
    if (!c.sounds) {
      // Frequency 1.1 times 8 needs four halvings to reach 0.55, which hits shift 8, so Render
      // returns without writing.
      EXPECT_EQ(harness::Peak(out), 0.0f);
      continue;
    }
    // The first 100 blocks are skipped.
    const std::span<const float> settled(out.data() + 2400, out.size() - 2400);
    EXPECT_GT(harness::Rms(settled), 0.3f);
    EXPECT_LT(harness::Peak(settled), 1.3f);
    EXPECT_NEAR(harness::Cents(harness::PitchHz(settled), c.hz), 0.0, 3.0);
  }
}

// Below 1/64 cycle per sample a 16-level staircase; from 2/64 a smooth
// triangle (odd harmonics falling as 1/k^2).
TEST(PlaitsSteppedTriangleOscillator, StaircaseTurnsSmoothWithFrequency) {
  PlaitsSteppedTriangleOscillator stepped;
  stepped.Init();
  std::vector<float> out(24 * 400);
  for (size_t b = 0; b < 400; ++b) stepped.Render(&out[b * 24], 24, 0.001f);
  std::set<int> levels;
  // This maps -1..1 onto 0..15; all sixteen rounded levels must appear.
  for (size_t i = 2400; i < out.size(); ++i) levels.insert(static_cast<int>(std::lround((out[i] + 1.0f) * 7.5f)));
  EXPECT_EQ(levels.size(), 16u);
  int exact = 0;
  for (size_t i = 2400; i < out.size(); ++i) {
    const float level = (out[i] + 1.0f) * 7.5f;
    if (std::fabs(level - std::round(level)) < 1e-3f) ++exact;
  }
  // At least 90% of settled samples must sit within 0.001 of a level, showing the steps are flat
  // away from their band-limited edges.
  EXPECT_GT(exact, static_cast<int>(0.9 * (out.size() - 2400)));

  PlaitsSteppedTriangleOscillator smooth;
  smooth.Init();
  // Just above 2/64 the staircase weight is zero and only the triangle remains.
  for (size_t b = 0; b < 400; ++b) smooth.Render(&out[b * 24], 24, 2.0f / 64.0f + 0.001f);
  std::set<int> values;
  for (size_t i = 2400; i < out.size(); ++i) values.insert(static_cast<int>(std::lround(out[i] * 1000.0f)));
  // More than 100 distinct values in thousandths shows a continuous wave rather than steps.
  EXPECT_GT(values.size(), 100u);
  const std::span<const float> settled(out.data() + 2400, out.size() - 2400);
  EXPECT_NEAR(harness::Peak(settled), 1.0f, 0.05f);
  // The expected pitch is the cycles-per-sample frequency times 48000.
  EXPECT_NEAR(harness::Cents(harness::PitchHz(settled), (2.0 / 64.0 + 0.001) * 48000.0), 0.0, 3.0);
}

}  // namespace
}  // namespace fent::plaits
