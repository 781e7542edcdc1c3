#include "modules/warps/dsp/WarpsVocoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "core/dsp/SoftClip.h"
#include "modules/warps/dsp/WarpsLimiter.h"
#include "modules/warps/dsp/WarpsOscillator.h"
#include "tests/support/ModuleHarness.h"

namespace fent::warps {
namespace {

TEST(WarpsFilterBank, BandsArePaddedToOneCommonDelay) {
  const int expected[kWarpsBands] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 17, 29, 39, 47, 53, 250};
  for (int b = 0; b < kWarpsBands; ++b) EXPECT_EQ(WarpsBandDelay(b), expected[b]) << b;
}

TEST(WarpsFilterBank, ATonePassesThroughItsOwnBandAndComesBackWhole) {
  struct Case {
    double hz;
    int band;  // the band that carries most of it
  };
  const Case cases[] = {{30.0, 0}, {100.0, 4}, {441.0, 10}, {1000.0, 14}, {2000.0, 17}, {8000.0, 19}};
  for (const Case& c : cases) {
    WarpsFilterBank bank;
    bank.Init(48000.0f);
    std::vector<float> out;
    double band_peak[kWarpsBands] = {};
    float in[24], block[24];
    int frame = 0;
    for (int b = 0; b < 2000; ++b) {
      for (float& x : in) x = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * c.hz * frame++ / 48000.0));
      bank.Analyze(in, 24);
      if (b >= 1000) {
        for (int k = 0; k < kWarpsBands; ++k) {
          const float* samples = bank.band_samples(k);
          const int n = 24 / bank.decimation(k);
          double peak = band_peak[k];
          for (int i = 0; i < n; ++i) peak = std::max(peak, static_cast<double>(std::fabs(samples[i])));
          band_peak[k] = peak;
        }
      }
      bank.Synthesize(block, 24);
      out.insert(out.end(), block, block + 24);
    }
    int loudest = 0;
    for (int k = 1; k < kWarpsBands; ++k) {
      if (band_peak[k] > band_peak[loudest]) loudest = k;
    }
    EXPECT_EQ(loudest, c.band) << c.hz;
    const std::span<const float> tail = std::span(out).last(24000);
    EXPECT_NEAR(harness::PitchHz(tail), c.hz, c.hz * 0.002) << c.hz;
    EXPECT_NEAR(harness::Peak(tail), 0.5f, 0.05f) << c.hz;
  }
}

TEST(WarpsLimiter, QuietSignalsGainAndSteadyFullScaleSettles) {
  struct Case {
    float amplitude;
    float settled;  // output for an input of amplitude, after the follower settles
  };
  const Case cases[] = {
      {0.1f, SoftLimit(0.112f)},     // quiet: 1.12 times, then the soft curve
      {0.3f, SoftLimit(0.336f)},     // the follower stays below 1
      {1.0f, SoftLimit(1.12f / 1.4f)},
      {2.0f, SoftLimit(1.12f / 1.4f)},
  };
  for (const Case& c : cases) {
    WarpsLimiter limiter;
    limiter.Init();
    std::vector<float> x(48000, c.amplitude);
    limiter.Process(x.data(), static_cast<int>(x.size()));
    EXPECT_NEAR(x.back(), c.settled, 2e-3f) << c.amplitude;
  }
}

// The vocoder, 24 frames at a time: a modulator of noise or a tone (or
// nothing) and a carrier of a saw or noise.
struct VocoderRig {
  WarpsVocoder vocoder;
  WarpsOscillator carrier;
  uint32_t seed = 1;
  int frame = 0;
  std::vector<float> out;

  VocoderRig() {
    vocoder.Init(48000.0f);
    carrier.Init(48000.0f);
  }

  float Noise() {
    seed = seed * 1664525u + 1013904223u;
    return 0.5f * (static_cast<float>(seed) / 2147483648.0f - 1.0f);
  }

  // tone_hz > 0: a sine modulator; 0: noise; < 0: silence.
  void Run(int blocks, float tone_hz, float release, float formant_shift, bool noise_carrier = false) {
    const float fm[24] = {};
    float m[24], c[24];
    for (int b = 0; b < blocks; ++b) {
      for (float& x : m) {
        const double t = 2.0 * std::numbers::pi * tone_hz * frame++ / 48000.0;
        x = tone_hz > 0.0f ? 0.5f * static_cast<float>(std::sin(t)) : (tone_hz == 0.0f ? Noise() : 0.0f);
      }
      if (noise_carrier) {
        for (float& x : c) x = Noise();
      } else {
        carrier.Render(kWarpsSaw, fm, c, 24, 60.0f);
      }
      vocoder.set_release(release);
      vocoder.set_formant_shift(formant_shift);
      vocoder.Process(m, c, c, 24);
      out.insert(out.end(), c, c + 24);
    }
  }
  float RmsOfLast(int frames) const { return harness::Rms(std::span(out).last(frames)); }
};

TEST(WarpsVocoder, TheCarrierSpeaksOnlyWhileTheModulatorDoes) {
  VocoderRig rig;
  rig.Run(500, 0.0f, 0.2f, 0.5f);
  const float speaking = rig.RmsOfLast(4800);
  EXPECT_GT(speaking, 0.05f);
  EXPECT_TRUE(harness::AllFinite(rig.out));
  EXPECT_LE(harness::Peak(rig.out), 1.0f);
  // Each band falls silent at its own decay speed once the modulator stops.
  rig.Run(1000, -1.0f, 0.2f, 0.5f);
  EXPECT_LT(rig.RmsOfLast(4800), 0.01f * speaking);
}

TEST(WarpsVocoder, ReleaseSetsHowLongABandHoldsAndItsTopFreezesIt) {
  // A 254 Hz tone speaks through one band of a saw carrier (its second
  // harmonic lies in that band); 100 to 200 ms
  // after it stops (the band filters have stopped ringing by then) a short
  // release is silent, a long one still sounds, and the top of the knob
  // holds the band indefinitely.
  struct Case {
    float release;
    float held_min, held_max;  // level after the stop, against before it
  };
  const Case cases[] = {{0.0f, 0.0f, 0.05f}, {0.9f, 0.15f, 1.0f}, {1.0f, 0.6f, 2.0f}};
  for (const Case& c : cases) {
    VocoderRig rig;
    rig.Run(400, 254.0f, c.release < 1.0f ? c.release : 0.9f, 0.5f);
    const float speaking = rig.RmsOfLast(4800);
    EXPECT_GT(speaking, 0.01f) << c.release;
    rig.Run(400, -1.0f, c.release, 0.5f);
    const float held = rig.RmsOfLast(200 * 24) / speaking;
    EXPECT_GE(held, c.held_min) << c.release;
    EXPECT_LE(held, c.held_max) << c.release;
    EXPECT_EQ(rig.vocoder.follower(8).frozen, c.release > 0.995f);
    if (c.release > 0.995f) {
      // Frozen: the held band does not fade at all.
      const std::span<const float> tail = std::span(rig.out).last(200 * 24);
      EXPECT_NEAR(harness::Rms(tail.first(2400)) / harness::Rms(tail.last(2400)), 1.0, 0.1);
    }
  }
}

TEST(WarpsVocoder, FormantShiftMovesTheSpectrum) {
  // Toward 0 band b follows band 4b, so a formant moves down; toward 1 band
  // b follows band b / 4, so it moves up. A noise carrier shows where.
  struct Case {
    float tone_hz;
    float formant_shift;
    double lowest_ratio, highest_ratio;  // centroid against TIMBRE 0.5
  };
  const Case cases[] = {{254.0f, 0.0f, 0.0, 0.8}, {60.0f, 1.0f, 1.25, 100.0}};
  for (const Case& c : cases) {
    VocoderRig middle, shifted;
    middle.Run(800, c.tone_hz, 0.2f, 0.5f, true);
    shifted.Run(800, c.tone_hz, 0.2f, c.formant_shift, true);
    const double ratio = harness::SpectralCentroidHz(shifted.out) / harness::SpectralCentroidHz(middle.out);
    EXPECT_GT(ratio, c.lowest_ratio) << c.tone_hz;
    EXPECT_LT(ratio, c.highest_ratio) << c.tone_hz;
    EXPECT_GT(shifted.RmsOfLast(4800), 0.001f) << c.tone_hz;
    EXPECT_TRUE(harness::AllFinite(shifted.out));
  }
}

}  // namespace
}  // namespace fent::warps
