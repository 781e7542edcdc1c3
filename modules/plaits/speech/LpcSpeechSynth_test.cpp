#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/plaits/speech/LpcFrame.h"
#include "modules/plaits/speech/LpcSpeechSynth.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

TEST(LpcExcitation, PassesThroughItsPinnedPoints) {
  const int every32[20] = {0,   48, 127, 1,  -30, -35, -25, -29, -64, -19,
                           -13, 21, 13,  34, 21,  26,  11,  6,   -7,  -2};
  const int onset[20] = {0, 0, 0, 0, 1, 1, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 15};
  for (int k = 0; k < 20; ++k) EXPECT_EQ(kLpcExcitation.v[32 * k], every32[k]) << 32 * k;
  for (int i = 0; i < 20; ++i) EXPECT_EQ(kLpcExcitation.v[i], onset[i]) << i;
  // Smooth: it rises without a dip to its peak and never jumps (the
  // steepest stretch falls 126 in 32 points).
  int peak = 0;
  for (int i = 0; i < kLpcExcitationSize; ++i) peak = std::max(peak, int(kLpcExcitation.v[i]));
  EXPECT_EQ(peak, 127);
  for (int i = 1; i <= 64; ++i) EXPECT_GE(kLpcExcitation.v[i], kLpcExcitation.v[i - 1]) << i;
  for (int i = 1; i < kLpcExcitationSize; ++i) {
    EXPECT_LE(std::abs(kLpcExcitation.v[i] - kLpcExcitation.v[i - 1]), 8) << i;
  }
}

// A voiced frame with a flat filter: the output is the excitation.
LpcFrame Voiced(uint8_t pitch) { return LpcFrame{200, pitch, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}; }

TEST(LpcSpeechSynth, EachPitchPeriodStartsOneTwentySamplePulse) {
  LpcSpeechSynth synth;
  synth.Init();
  synth.InterpolateFrames(Voiced(100), Voiced(100), 0.0f);
  std::vector<float> e(2000), s(2000);
  synth.Render(e.data(), s.data(), e.size(), 1.0f, 1.0f);  // a period of 100 samples
  EXPECT_TRUE(harness::AllFinite(s));
  int pulses = 0;
  for (size_t i = 100; i + 100 <= e.size(); i += 100) {
    int sounding = 0;
    for (size_t j = i; j < i + 100; ++j) sounding += std::fabs(e[j]) > 1e-6f;
    EXPECT_GE(sounding, 18) << i;  // the pulse is spread over its 20 samples
    EXPECT_LE(sounding, 22) << i;
    ++pulses;
  }
  EXPECT_GT(pulses, 15);
}

TEST(LpcSpeechSynth, ProsodyChoosesBetweenTheNoteAndTheFramesPitch) {
  struct Case {
    float prosody;
    double period;  // samples
  };
  // Pitch value 40 is a period of 40 samples; the base is 80 (1 / 0.0125).
  const Case cases[] = {{0.0f, 80.0}, {1.0f, 40.0}, {0.5f, 1.0 / (0.5 * 0.0125 + 0.5 / 40.0)}};
  for (const Case& c : cases) {
    LpcSpeechSynth synth;
    synth.Init();
    synth.InterpolateFrames(Voiced(40), Voiced(40), 0.0f);
    std::vector<float> e(16384), s(16384);
    synth.Render(e.data(), s.data(), e.size(), c.prosody, 1.0f);
    // Pulses start where the excitation leaves silence.
    int onsets = 0;
    for (size_t i = 1; i < e.size(); ++i) {
      onsets += std::fabs(e[i - 1]) < 1e-6f && std::fabs(e[i]) >= 1e-6f;
    }
    EXPECT_NEAR(onsets, e.size() / c.period, 2.0) << c.prosody;
  }
}

TEST(LpcSpeechSynth, UnvoicedFramesKeepThePeriodAndMakeNoise) {
  LpcSpeechSynth synth;
  synth.Init();
  synth.InterpolateFrames(Voiced(50), Voiced(50), 0.0f);
  const LpcFrame hiss{100, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  synth.InterpolateFrames(hiss, hiss, 0.0f);
  EXPECT_FLOAT_EQ(synth.period(), 1.0f / 50.0f);
  EXPECT_EQ(synth.pulse_energy(), 0.0f);
  EXPECT_FLOAT_EQ(synth.noise_energy(), 100.0f / 256.0f);
  // Halfway to a voiced frame.
  synth.InterpolateFrames(hiss, Voiced(100), 0.5f);
  EXPECT_FLOAT_EQ(synth.period(), 0.5f * (1.0f / 50.0f + 1.0f / 100.0f));
  EXPECT_FLOAT_EQ(synth.noise_energy(), 50.0f / 256.0f);
  EXPECT_FLOAT_EQ(synth.pulse_energy(), 100.0f / 256.0f);
}

}  // namespace
}  // namespace fent::plaits
