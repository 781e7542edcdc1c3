#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/dsp/Resampler32To48.h"
#include "core/dsp/Resampler48To32.h"

namespace fent {
namespace {

// The low-pass both converters are built from: a 0.3-pi sinc (14.4 kHz at
// the common 96 kHz rate) under a Kaiser window of beta 7, each phase scaled
// to unit DC gain. Computed here in double precision from the standard Bessel
// function, so a changed cutoff, window, length or scaling fails.
template <typename R>
void ExpectDesign(const R& r) {
  constexpr int kPhases = R::kPhases;
  constexpr int n = R::kTaps * kPhases;
  double h[n];
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = i - (n - 1) / 2.0;
    const double x = 2.0 * i / (n - 1) - 1.0;
    const double w = std::cyl_bessel_i(0.0, 7.0 * std::sqrt(1.0 - x * x)) / std::cyl_bessel_i(0.0, 7.0);
    h[i] = std::sin(0.3 * M_PI * d) / (M_PI * d) * w;
    sum += h[i];
  }
  for (int p = 0; p < kPhases; ++p) {
    for (int t = 0; t < R::kTaps; ++t) {
      EXPECT_NEAR(r.coef(p, t), h[kPhases * t + p] * kPhases / sum, 2e-6)
          << "phase " << p << " tap " << t;
    }
  }
}

TEST(Resampler, FilterDesignIsTheWindowedSincOfItsFigures) {
  Resampler48To32 down;
  down.Init();
  ExpectDesign(down);
  Resampler32To48 up;
  up.Init();
  ExpectDesign(up);
}

TEST(Resampler48To32, FreshOutputIsSilentThenBuildsUp) {
  Resampler48To32 r;
  r.Init();
  float l = 1.0f, rr = 1.0f;
  r.Read(l, rr);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(rr, 0.0f);
  r.Push(1.0f, -1.0f);
  r.Read(l, rr);
  EXPECT_NE(l, 0.0f);
  EXPECT_EQ(rr, -l);
}

TEST(Resampler48To32, DcSettlesNearOneOnEveryPhase) {
  Resampler48To32 r;
  r.Init();
  for (int p = 0; p < Resampler48To32::kPhases; ++p) {
    float sum = 0.0f;
    for (int t = 0; t < Resampler48To32::kTaps; ++t) sum += r.coef(p, t);
    EXPECT_NEAR(sum, 1.0f, 0.01f) << "phase " << p;
  }
  // And through the block call: after the history fills, every output is DC.
  std::vector<float> in(192, 1.0f), out_l(128), out_r(128);
  for (int block = 0; block < 3; ++block) {
    ASSERT_EQ(r.Process(in.data(), in.data(), 192, out_l.data(), out_r.data()), 128);
  }
  for (int m = 0; m < 128; ++m) {
    EXPECT_NEAR(out_l[m], 1.0f, 0.01f) << m;
    EXPECT_NEAR(out_r[m], 1.0f, 0.01f) << m;
  }
}

TEST(Resampler32To48, DcSettlesNearOneOnEveryPhase) {
  Resampler32To48 r;
  r.Init();
  for (int p = 0; p < Resampler32To48::kPhases; ++p) {
    float sum = 0.0f;
    for (int t = 0; t < Resampler32To48::kTaps; ++t) sum += r.coef(p, t);
    EXPECT_NEAR(sum, 1.0f, 0.01f) << "phase " << p;
  }
  for (int i = 0; i < 16; ++i) r.Push(1.0f, 1.0f);
  for (int f = 0; f < 30; ++f) {
    float l, rr;
    r.Read(l, rr);
    EXPECT_NEAR(l, 1.0f, 0.01f) << "frame " << f << " phase " << r.phase();
    EXPECT_NEAR(rr, 1.0f, 0.01f);
    for (int n = r.Advance(); n > 0; --n) r.Push(1.0f, 1.0f);
  }
}

// Which input frames the decimator consumed, seen through an impulse in the
// last input: the next read has it at tap 0 exactly when it was pushed.
TEST(Resampler48To32, ThreeInputsGiveTwoOutputsFromEitherPhase) {
  for (int start_phase = 0; start_phase < 2; ++start_phase) {
    Resampler48To32 r;
    r.Init();
    float out_l[2], out_r[2];
    if (start_phase == 1) {
      // Two outputs from phase 0 take one and two inputs; one output takes
      // one input and leaves phase 1.
      float two[2] = {0.0f, 0.0f};
      ASSERT_EQ(r.Process(two, two, 2, out_l, out_r), 1);
      ASSERT_EQ(r.phase(), 1);
    }
    float in[3] = {0.0f, 0.0f, 1.0f};
    EXPECT_EQ(r.Process(in, in, 3, out_l, out_r), 2);
    EXPECT_EQ(r.phase(), start_phase) << "three inputs bring the phase back";
    float l, rr;
    r.Read(l, rr);
    EXPECT_FLOAT_EQ(l, r.coef(start_phase, 0)) << "all three inputs consumed";
  }
}

TEST(Resampler48To32, ConsumesExactlyEveryInputOfABlock) {
  // Feed a ramp; after n blocks the newest sample in the history must be the
  // last input of the block, whatever the phase pattern inside it.
  Resampler48To32 r;
  r.Init();
  float in[192], out_l[128], out_r[128];
  for (int block = 0; block < 4; ++block) {
    for (int i = 0; i < 192; ++i) in[i] = 0.0f;
    in[191] = 1.0f;  // an impulse as the very last input
    r.Process(in, in, 192, out_l, out_r);
    // The next read (phase 0, newest sample at tap 0) sees the impulse at tap
    // 0 only if it was pushed: the output equals coef(0, 0).
    float l, rr;
    r.Read(l, rr);
    EXPECT_FLOAT_EQ(l, r.coef(0, 0)) << "block " << block;
  }
}

TEST(Resampler32To48, PushesFollowZeroOneOnePattern) {
  Resampler32To48 r;
  r.Init();
  const int expected[] = {0, 1, 1};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r.Advance(), expected[i % 3]) << "output " << i + 1;
}

}  // namespace
}  // namespace fent
