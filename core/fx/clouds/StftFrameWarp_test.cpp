/*
 * Exercises StftFrameWarp on 4096-point frames laid out as real parts in the low half and
 * imaginary parts in the high half, and also checks the shared window table.
 */
#include "core/fx/clouds/StftFrameWarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/fx/clouds/CloudsTables.h"

namespace fent {
namespace {

constexpr int kN = 4096;
constexpr int kHalf = kN / 2;
constexpr int kBins = kHalf - 16;

struct WarpFixture {
  // The memory holds slots * kBins floats, as Init expects.
  explicit WarpFixture(int slots) : memory(slots * kBins) { warp.Init(memory.data(), kN, slots); }
  std::vector<float> memory;
  StftFrameWarp warp;
};

// Magnitudes stay between 500 and 1500, so no bin is zero, and the phase advances 0.37 radians per
// bin.
std::vector<float> TestBins() {
  std::vector<float> s(kN, 0.0f);
  for (int k = 1; k < kHalf; ++k) {
    const float m = 1000.0f + 500.0f * std::sin(0.01f * k);
    const float a = 0.37f * k;
    s[k] = m * std::cos(a);
    s[kHalf + k] = m * std::sin(a);
  }
  return s;
}

float Magnitude(const std::vector<float>& s, int k) { return std::hypot(s[k], s[kHalf + k]); }

// Warp 0.5 selects the identity curve and quantization 0.5 falls between the two shaping
// thresholds. Randomization 0 clamps to no phase offset, and pitch 0 makes ShiftMagnitudes copy.
CloudsParameters Neutral() {
  CloudsParameters p;
  p.stft_warp = 0.5f;
  p.stft_quantization = 0.5f;
  p.stft_refresh_rate = 0.5f;  // blend with weight 1: the texture is the frame
  p.stft_phase_randomization = 0.0f;
  return p;
}

// The analysed angle of a bin, in 16-bit turns, in every quadrant and on the
// axes: the arcsine table read on the smaller side, the sign from the signs
// of both parts, half a turn added when the real part is negative.
TEST(StftFrameWarp, PhaseAngleInEveryQuadrant) {
  // Sixteen angles fill bins 1..16. The error is wrapped into ±32768, so 355 degrees is compared
  // across zero. 40 units is about 0.22 degrees.
  const double degrees[] = {0, 10, 30, 45, 60, 90, 120, 150, 180, 200, 225, 260, 270, 300, 330, 355};
  WarpFixture f(2);
  std::vector<float> s(kN, 0.0f);
  for (int i = 0; i < 16; ++i) {
    const double a = degrees[i] * M_PI / 180.0;
    s[1 + i] = static_cast<float>(800.0 * std::cos(a));
    s[kHalf + 1 + i] = static_cast<float>(800.0 * std::sin(a));
  }
  f.warp.RectangularToPolar(s.data());
  for (int i = 0; i < 16; ++i) {
    const double expected = degrees[i] / 360.0 * 65536.0;
    double error = std::fmod(f.warp.phase(1 + i) - expected + 65536.0 + 32768.0, 65536.0) - 32768.0;
    EXPECT_LT(std::fabs(error), 40.0) << degrees[i] << " degrees gave " << f.warp.phase(1 + i);
    // A 2-unit tolerance on 800 allows for the FastInverseSqrt error.
    EXPECT_NEAR(s[1 + i], 800.0f, 2.0f) << degrees[i];  // the magnitude
  }
}

TEST(StftFrameWarp, NeutralSettingsPassMagnitudesUnchanged) {
  WarpFixture f(7);
  const std::vector<float> original = TestBins();
  std::vector<float> in = original, out(kN, 0.0f);
  f.warp.Process(Neutral(), in.data(), out.data());
  // Allows 1% of the original magnitude per bin.
  for (int k = 2; k < kBins - 1; ++k) {
    ASSERT_NEAR(Magnitude(out, k), Magnitude(original, k), 0.01f * Magnitude(original, k)) << k;
  }
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[kHalf], 0.0f);
  // Every bin above kBins must be zero in both halves.
  for (int k = kBins; k < kHalf; ++k) {
    ASSERT_EQ(out[k], 0.0f);
    ASSERT_EQ(out[kHalf + k], 0.0f);
  }
}

// Pitch 12 gives ratio 2, so output bin 2k-1 reads source bin k. With k below 900, 2k-1 stays
// under kBins.
TEST(StftFrameWarp, OctaveUpMovesBinKToBin2kMinus1) {
  WarpFixture f(7);
  const std::vector<float> original = TestBins();
  std::vector<float> in = original, out(kN, 0.0f);
  CloudsParameters p = Neutral();
  p.pitch = 12.0f;
  f.warp.Process(p, in.data(), out.data());
  for (int k = 2; k < 900; ++k) {
    ASSERT_NEAR(Magnitude(out, 2 * k - 1), Magnitude(original, k), 0.01f * Magnitude(original, k)) << k;
  }
}

// Right after Init every texture is zero, so frozen output has zero magnitude. out starts at 1 to
// show that every entry is written.
TEST(StftFrameWarp, FreezeRightAfterInitIsSilent) {
  WarpFixture f(3);
  std::vector<float> in = TestBins(), out(kN, 1.0f);
  CloudsParameters p = Neutral();
  p.freeze = true;
  f.warp.Process(p, in.data(), out.data());
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

// One unfrozen frame records the test magnitudes with weight 1. Four frozen frames of silence must
// still return them; every 17th bin is checked.
TEST(StftFrameWarp, FreezeKeepsTheRecordedTexture) {
  WarpFixture f(7);
  const std::vector<float> original = TestBins();
  std::vector<float> in = original, out(kN);
  CloudsParameters p = Neutral();
  f.warp.Process(p, in.data(), out.data());
  p.freeze = true;
  std::vector<float> silence(kN, 0.0f);
  for (int frame = 0; frame < 4; ++frame) {
    in = silence;
    f.warp.Process(p, in.data(), out.data());
  }
  for (int k = 2; k < kBins - 1; k += 17) {
    ASSERT_NEAR(Magnitude(out, k), Magnitude(original, k), 0.01f * Magnitude(original, k)) << k;
  }
}

// Covers 27 settings per fresh warp: both pitch-shift branches, both shaping branches and the last
// warp row. Refresh 0.9 takes the leaky branch, full phase noise is on, and position 0.7 blends
// the two textures of 3 slots.
TEST(StftFrameWarp, ExtremeSettingsStayFinite) {
  for (float warp : {0.0f, 0.25f, 1.0f}) {
    for (float q : {0.0f, 0.3f, 1.0f}) {
      for (float pitch : {-24.0f, 7.0f, 24.0f}) {
        WarpFixture f(3);
        CloudsParameters p = Neutral();
        p.stft_warp = warp;
        p.stft_quantization = q;
        p.stft_refresh_rate = 0.9f;
        p.stft_phase_randomization = 1.0f;
        p.pitch = pitch;
        p.position = 0.7f;
        std::vector<float> in = TestBins(), out(kN);
        f.warp.Process(p, in.data(), out.data());
        for (float v : out) ASSERT_TRUE(std::isfinite(v)) << warp << " " << q << " " << pitch;
      }
    }
  }
}

// Each i is paired with 2048 - i, and their squared values must sum to 1; the quarter point must
// be sqrt(0.5).
TEST(CloudsTables, StftWindowIsSymmetricAndPowerComplementary) {
  const float* w = GetCloudsTables().window;
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_FLOAT_EQ(w[2048], 1.0f);
  EXPECT_NEAR(w[1024], std::sqrt(0.5f), 1e-6f);
  for (int i = 1; i < 2048; ++i) {
    ASSERT_FLOAT_EQ(w[4096 - i], w[i]) << i;
    ASSERT_NEAR(w[i] * w[i] + w[2048 - i] * w[2048 - i], 1.0f, 1e-6f) << i;
  }
  // Rises from the edge about as x^1.25.
  EXPECT_NEAR(w[16] / w[1], std::pow(16.0f, 1.25f), 1.0f);
}

}  // namespace
}  // namespace fent
