// The listening harness's own measures, on signals whose answers are known.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/dsp/SharedRandomState.h"
#include "tests/support/ModuleHarness.h"

namespace fent::harness {
namespace {

// Each sample is computed from its own index in double precision instead of by accumulating phase,
// so the tone has amplitude 1 and its frequency stays exact across all n samples.
std::vector<float> Sine(double hz, size_t n, double rate = kRackRate) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
  }
  return x;
}

// A naive ramp from -1 up toward 1 that is not band-limited, so its harmonics make it much
// brighter than Sine at the same pitch; the single subtraction wraps correctly only while hz stays
// below the rate.
std::vector<float> Saw(double hz, size_t n, double rate = kRackRate) {
  std::vector<float> x(n);
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    x[i] = static_cast<float>(2.0 * phase - 1.0);
    phase += hz / rate;
    if (phase >= 1.0) phase -= 1.0;
  }
  return x;
}

TEST(ModuleHarness, PitchIsWithinACentOfTheTone) {
  for (double hz : {55.0, 65.4, 261.6, 440.0, 1234.5, 4000.0}) {
    // Each tone, pure or rich in harmonics, must read within one cent of its frequency from a
    // 48000-sample excerpt.
    EXPECT_NEAR(Cents(PitchHz(Sine(hz, 48000)), hz), 0.0, 1.0) << hz;
    EXPECT_NEAR(Cents(PitchHz(Saw(hz, 48000)), hz), 0.0, 1.0) << hz;
  }
  // A weak fundamental under a strong second harmonic is still the pitch.
  std::vector<float> x = Sine(200.0, 48000);
  const std::vector<float> second = Sine(400.0, 48000);
  // The 200 Hz component is a fifth of the 400 Hz one, so reading the strongest partial would give
  // 400 Hz and miss by 1200 cents.
  for (size_t i = 0; i < x.size(); ++i) x[i] = 0.2f * x[i] + second[i];
  EXPECT_NEAR(Cents(PitchHz(x), 200.0), 0.0, 1.0);
  // Silence and a short constant buffer both report 0.0, the value meaning no pitch was found.
  EXPECT_EQ(PitchHz(std::vector<float>(48000, 0.0f)), 0.0);
  EXPECT_EQ(PitchHz(std::vector<float>(10, 0.5f)), 0.0);
}

TEST(ModuleHarness, LevelSilenceAndBrightness) {
  const std::vector<float> sine = Sine(440.0, 48000);
  // A unit sine has an RMS of 1/sqrt(2), about 0.707.
  EXPECT_NEAR(Rms(sine), 1.0 / std::sqrt(2.0), 1e-3);
  EXPECT_NEAR(Peak(sine), 1.0f, 1e-3f);
  std::vector<float> late(1000, 0.0f);
  late[700] = 0.01f;
  // 0.01 at frame 700 counts as sound, while 1e-5 everywhere never does and gives -1, so the onset
  // threshold lies between the two.
  EXPECT_EQ(FirstSoundFrame(late), 700);
  EXPECT_EQ(FirstSoundFrame(std::vector<float>(100, 1e-5f)), -1);
  EXPECT_LT(SpectralCentroidHz(Sine(300.0, 16384)), SpectralCentroidHz(Saw(300.0, 16384)));
  EXPECT_NEAR(SpectralCentroidHz(Sine(1000.0, 16384)), 1000.0, 30.0);
  std::vector<float> bad = sine;
  bad[123] = std::nanf("");
  EXPECT_FALSE(AllFinite(bad));
  EXPECT_FALSE(Listen(bad).finite);
}

TEST(ModuleHarness, FindsClicksAtBlockEdges) {
  const std::vector<float> clean = Sine(331.0, 24 * 400);
  EXPECT_TRUE(NoEdgeClicks(MeasureBlockEdges(clean)));
  // The same tone with its gain jumping between blocks instead of ramping.
  std::vector<float> unramped = clean;
  // The gain toggles every 24 frames, one block, between 1.0 and 0.8, so every block edge carries
  // a jump of a fifth of the signal's value there.
  for (size_t i = 0; i < unramped.size(); ++i) unramped[i] *= (i / 24) % 2 ? 0.8f : 1.0f;
  EXPECT_FALSE(NoEdgeClicks(MeasureBlockEdges(unramped)));
  // One step of a tenth of full scale at a single edge.
  std::vector<float> stepped = clean;
  for (size_t i = 24 * 200; i < stepped.size(); ++i) stepped[i] += 0.1f;
  EXPECT_FALSE(NoEdgeClicks(MeasureBlockEdges(stepped)));
}

TEST(ModuleHarness, RendersStartFromTheSameRandomStateEachTime) {
  const RenderCallback noise = [](int, float* left, float* right, int frames) {
    for (int i = 0; i < frames; ++i) left[i] = right[i] = SharedRandomState::GetFloat() - 0.5f;
  };
  // Drawing once on the test thread first means a and b can match only if RenderBlocks resets the
  // random state before each render.
  SharedRandomState::GetWord();  // this thread's state moves; the renders' must not
  const Recording a = RenderBlocks(noise, 50);
  const Recording b = RenderBlocks(noise, 50);
  EXPECT_TRUE(Identical(a, b));
  // 50 blocks of 24 frames give 1200 samples per side.
  ASSERT_EQ(a.left.size(), 50u * 24u);
  EXPECT_GT(Rms(a.left), 0.2f);
  Recording c = b;
  c.right[7] += 1e-3f;
  EXPECT_FALSE(Identical(a, c));
}

}  // namespace
}  // namespace fent::harness
