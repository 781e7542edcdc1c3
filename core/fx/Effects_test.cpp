// What a listener hears from each effect: echo timing, decay, pitch, level,
// silence where there should be silence, and nothing non-finite.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "core/project/ProjectState.h"
#include "core/fx/FxRegistry.h"

namespace fent {
namespace {

constexpr float kTwoPi = 6.28318530717959f;

struct Stereo {
  std::vector<float> l, r;
};

std::unique_ptr<Effect> MakeFx(const char* id) {
  std::unique_ptr<Effect> e(FxRegistry()[FindFx(id)].factory());
  e->Init();
  return e;
}

std::vector<float> Defaults(const char* id) {
  FxSlotState slot;
  ResetFxSlot(slot, FindFx(id));
  return std::vector<float>(slot.params, slot.params + kFxParamSlots);
}

// Runs the effect over the input in 192-frame blocks.
Stereo Render(Effect& e, const std::vector<float>& params, const Stereo& in, float bpm = 120.0f) {
  Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.l.size())};
  for (size_t pos = 0; pos < in.l.size(); pos += 192) {
    const int frames = static_cast<int>(std::min<size_t>(192, in.l.size() - pos));
    e.Process(params.data(), in.l.data() + pos, in.r.data() + pos, out.l.data() + pos,
              out.r.data() + pos, frames, bpm);
  }
  return out;
}

Stereo Silence(size_t frames) { return {std::vector<float>(frames), std::vector<float>(frames)}; }

Stereo Sine(float hz, float amplitude, size_t frames) {
  Stereo s = Silence(frames);
  for (size_t n = 0; n < frames; ++n) {
    s.l[n] = s.r[n] = amplitude * std::sin(kTwoPi * hz * static_cast<float>(n) / 48000.0f);
  }
  return s;
}

Stereo Noise(float amplitude, size_t frames, uint32_t seed = 7) {
  Stereo s = Silence(frames);
  for (size_t n = 0; n < frames; ++n) {
    seed = seed * 1664525u + 1013904223u;
    s.l[n] = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    seed = seed * 1664525u + 1013904223u;
    s.r[n] = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return s;
}

double Energy(const std::vector<float>& x, size_t from, size_t to) {
  double e = 0.0;
  for (size_t n = from; n < to; ++n) e += static_cast<double>(x[n]) * x[n];
  return e;
}

// Power spectrum of a Hann-windowed 16384-point FFT of x[from, from + 16384)
// at 48 kHz: bin k is k * 2.93 Hz.
constexpr int kFftSize = 16384;
constexpr double kBinHz = 48000.0 / kFftSize;

std::vector<double> PowerSpectrum(const std::vector<float>& x, size_t from) {
  const int n = kFftSize;
  std::vector<std::complex<double>> a(n);
  for (int i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
    a[i] = x[from + i] * w;
  }
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / len);
    for (int i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (int k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> power(n / 2);
  for (int k = 0; k < n / 2; ++k) power[k] = std::norm(a[k]);
  return power;
}

double BandPower(const std::vector<double>& power, double lo_hz, double hi_hz) {
  double sum = 0.0;
  for (size_t k = static_cast<size_t>(lo_hz / kBinHz); k <= hi_hz / kBinHz && k < power.size(); ++k) {
    sum += power[k];
  }
  return sum;
}

// Power-weighted mean frequency of the band.
double BandCentroidHz(const std::vector<double>& power, double lo_hz, double hi_hz) {
  double sum = 0.0, weighted = 0.0;
  for (size_t k = static_cast<size_t>(lo_hz / kBinHz); k <= hi_hz / kBinHz && k < power.size(); ++k) {
    sum += power[k];
    weighted += power[k] * k * kBinHz;
  }
  return sum > 0.0 ? weighted / sum : 0.0;
}

size_t ArgMaxAbs(const std::vector<float>& x, size_t from) {
  size_t best = from;
  for (size_t n = from; n < x.size(); ++n) {
    if (std::fabs(x[n]) > std::fabs(x[best])) best = n;
  }
  return best;
}

// --- Delay ------------------------------------------------------------------

std::vector<float> PlainDelay(float time) {
  std::vector<float> p = Defaults("delay");
  p[0] = time;
  p[1] = 0.0f;  // one echo only
  p[2] = 0.5f;  // tone nearly flat
  p[3] = 0.0f;  // no ping-pong
  p[4] = 0.0f;  // no wow
  return p;
}

TEST(DelayFx, QuarterAt120BpmSettlesAt24000Samples) {
  auto fx = MakeFx("delay");
  const std::vector<float> p = PlainDelay(8.0f / 13.0f);  // "1/4"
  // A new delay starts at 12000 samples and glides; after a second it is there.
  Render(*fx, p, Silence(48000));
  Stereo in = Silence(48000);
  in.l[100] = in.r[100] = 1.0f;
  const Stereo out = Render(*fx, p, in);
  EXPECT_EQ(ArgMaxAbs(out.l, 0), 100u + 24000u);
  EXPECT_EQ(ArgMaxAbs(out.r, 0), 100u + 24000u);
  EXPECT_GT(out.l[24100], 0.5f);
}

// A new delay starts at 12000 samples: with "1/32" at 120 BPM (3000
// samples) the first echo of an input at once comes late, as the time is
// still gliding down.
TEST(DelayFx, FreshDelayGlidesFromItsStartTime) {
  auto fx = MakeFx("delay");
  Stereo in = Silence(48000);
  in.l[0] = in.r[0] = 1.0f;
  const Stereo out = Render(*fx, PlainDelay(0.0f), in);
  const size_t echo = ArgMaxAbs(out.l, 0);
  EXPECT_GT(echo, 3500u);
  EXPECT_LT(echo, 6000u);
  // Once settled, the same setting echoes at 3000 samples.
  Stereo later = Silence(12000);
  later.l[100] = later.r[100] = 1.0f;
  EXPECT_EQ(ArgMaxAbs(Render(*fx, PlainDelay(0.0f), later).l, 0), 3100u);
}

// Tempi below 20 BPM and non-finite tempi count as 20 BPM, where "1/4" asks
// for 144000 samples and is held to the longest delay, 143936.
TEST(DelayFx, SlowAndNonFiniteTempiActAsTwentyBpm) {
  const std::vector<float> p = PlainDelay(8.0f / 13.0f);
  Stereo in = Noise(0.5f, 192 * 40);
  in.l.resize(48000 * 4);
  in.r.resize(48000 * 4);
  auto reference = MakeFx("delay");
  const Stereo want = Render(*reference, p, in, 20.0f);
  for (float bpm : {10.0f, 0.0f, -50.0f, NAN, -INFINITY}) {
    auto fx = MakeFx("delay");
    const Stereo got = Render(*fx, p, in, bpm);
    ASSERT_EQ(got.l, want.l) << bpm;
  }
}

TEST(DelayFx, LongestDelayAtDeepestWowNeverReadsTheNewestAudio) {
  // 1 BAR at 20 BPM: the delay glides up to 143936 samples, and full wow
  // stretches the read 0.4% further. An input starting after a long silence
  // must not come out sooner than about three seconds.
  auto fx = MakeFx("delay");
  std::vector<float> p = PlainDelay(1.0f);
  p[4] = 1.0f;
  Render(*fx, p, Silence(48000 * 6), 20.0f);
  const Stereo out = Render(*fx, p, Sine(500.0f, 0.5f, 142000), 20.0f);
  EXPECT_EQ(Energy(out.l, 0, out.l.size()), 0.0);
  EXPECT_EQ(Energy(out.r, 0, out.r.size()), 0.0);
}

TEST(DelayFx, PingPongAlternatesSides) {
  auto fx = MakeFx("delay");
  std::vector<float> p = PlainDelay(8.0f / 13.0f);
  p[1] = 0.8f;
  p[3] = 1.0f;
  Render(*fx, p, Silence(48000));
  Stereo in = Silence(48000 * 2);
  in.l[0] = in.r[0] = 1.0f;
  const Stereo out = Render(*fx, p, in);
  // First echo on the left only, the second on the right only.
  EXPECT_GT(std::fabs(out.l[24000]), 0.5f);
  EXPECT_LT(std::fabs(out.r[24000]), 1e-3f);
  EXPECT_GT(std::fabs(out.r[48000]), 0.2f);
  EXPECT_LT(std::fabs(out.l[48000]), 1e-3f);
}

// --- Reverb -----------------------------------------------------------------

TEST(ReverbFx, TailGrowsWithTime) {
  double previous = -1.0;
  for (float time : {0.0f, 0.5f, 1.0f}) {
    auto fx = MakeFx("reverb");
    std::vector<float> p = Defaults("reverb");
    p[0] = time;
    Stereo in = Noise(0.5f, 48000 * 2);
    for (size_t n = 9600; n < in.l.size(); ++n) in.l[n] = in.r[n] = 0.0f;  // 0.2 s burst
    const Stereo out = Render(*fx, p, in);
    // Energy between 0.5 s and 1 s after the burst ends.
    const double tail = Energy(out.l, 33600, 57600) + Energy(out.r, 33600, 57600);
    EXPECT_GT(tail, previous * 4.0) << "TIME " << time;
    previous = tail;
  }
}

TEST(ReverbFx, SilenceInGivesSilenceOut) {
  auto fx = MakeFx("reverb");
  const Stereo out = Render(*fx, Defaults("reverb"), Silence(48000));
  EXPECT_EQ(Energy(out.l, 0, out.l.size()) + Energy(out.r, 0, out.r.size()), 0.0);
}

// --- Ensemble ---------------------------------------------------------------

// The effect returns the chorus alone: an impulse comes back only around
// 1024 samples later (the taps sweep at most 140.8 samples either way),
// never at once.
TEST(EnsembleFx, ReturnsOnlyTheWetSignal) {
  auto fx = MakeFx("ensemble");
  std::vector<float> p = Defaults("ensemble");
  p[1] = 1.0f;
  Stereo in = Silence(48000);
  for (size_t at = 1000; at < in.l.size(); at += 4000) in.l[at] = in.r[at] = 1.0f;
  const Stereo out = Render(*fx, p, in);
  for (size_t at = 1000; at < in.l.size(); at += 4000) {
    for (size_t n = at; n < at + 880 && n < out.l.size(); ++n) {
      ASSERT_LT(std::fabs(out.l[n]), 1e-4f) << n;
      ASSERT_LT(std::fabs(out.r[n]), 1e-4f) << n;
    }
    if (at + 1200 < out.l.size()) {
      EXPECT_GT(Energy(out.l, at + 880, at + 1170), 0.01) << at;
    }
  }
}

TEST(EnsembleFx, AmountScalesTheChorusFivefold) {
  const Stereo in = Sine(220.0f, 0.5f, 48000);
  double energy[2];
  for (int i = 0; i < 2; ++i) {
    auto fx = MakeFx("ensemble");
    std::vector<float> p = Defaults("ensemble");
    p[0] = static_cast<float>(i);
    const Stereo out = Render(*fx, p, in);
    energy[i] = Energy(out.l, 4800, out.l.size());
  }
  EXPECT_NEAR(std::sqrt(energy[1] / energy[0]), 1.6 / 0.32, 0.01);
}

// --- Pitch shift ------------------------------------------------------------

// A two-tap shifter's output is the input tone times a periodic crossfade, so
// its lines sit at 440 Hz plus multiples of the sweep rate (48000 / window *
// (ratio - 1)), under an envelope centred on the shifted pitch; for some
// windows the two taps partly cancel the line nearest 880 Hz. What is heard
// is the cluster, so the test looks at where its energy sits, for the
// default window and the longest (a very short window is meant to sound
// metallic: its lines are hundreds of hertz apart).
TEST(ShiftFx, PlusTwelveTurns440Into880) {
  for (float size : {0.6f, 1.0f}) {
    auto fx = MakeFx("shift");
    std::vector<float> p = Defaults("shift");  // +12 semitones
    p[2] = size;
    p[3] = 0.0f;  // no feedback: the shifted signal alone
    p[4] = 1.0f;
    const Stereo out = Render(*fx, p, Sine(440.0f, 0.5f, 96000));
    for (const std::vector<float>* side : {&out.l, &out.r}) {
      const std::vector<double> power = PowerSpectrum(*side, 96000 - kFftSize);
      EXPECT_NEAR(BandCentroidHz(power, 440.0, 1320.0), 880.0, 15.0) << "SIZE " << size;
      EXPECT_GT(BandPower(power, 780.0, 980.0), 100.0 * BandPower(power, 390.0, 490.0))
          << "SIZE " << size;
    }
  }
}

TEST(ShiftFx, CentredPitchLeavesThePitchAlone) {
  auto fx = MakeFx("shift");
  std::vector<float> p = Defaults("shift");
  p[0] = 0.5f;
  p[3] = 0.0f;
  p[4] = 1.0f;
  const Stereo out = Render(*fx, p, Sine(440.0f, 0.5f, 48000));
  const std::vector<double> power = PowerSpectrum(out.l, 48000 - kFftSize);
  const double total = BandPower(power, 20.0, 20000.0);
  EXPECT_GT(BandPower(power, 430.0, 450.0), 0.99 * total);
}

// --- Every effect -----------------------------------------------------------

// FEEDBACK (and every other knob) at its top, loud noise in, then silence:
// the output stays finite and bounded, while driven and while it rings out.
TEST(AllEffects, EveryKnobAtMaximumStaysBounded) {
  for (const FxDescriptor& row : FxRegistry()) {
    auto fx = MakeFx(row.id);
    const std::vector<float> p(kFxParamSlots, 1.0f);
    Stereo in = Noise(1.0f, 48000 * 4);
    in.l.resize(48000 * 8);
    in.r.resize(48000 * 8);
    const Stereo out = Render(*fx, p, in, 300.0f);
    float peak = 0.0f;
    for (size_t n = 0; n < out.l.size(); ++n) {
      ASSERT_TRUE(std::isfinite(out.l[n]) && std::isfinite(out.r[n])) << row.id << " " << n;
      peak = std::fmax(peak, std::fmax(std::fabs(out.l[n]), std::fabs(out.r[n])));
    }
    EXPECT_LT(peak, 8.0f) << row.id;
  }
}

// A knob value that is not finite acts as the knob's lowest value.
TEST(AllEffects, NonFiniteKnobsActAsLowest) {
  const Stereo in = Noise(0.5f, 48000);
  for (const FxDescriptor& row : FxRegistry()) {
    auto reference = MakeFx(row.id);
    const Stereo want = Render(*reference, std::vector<float>(kFxParamSlots, 0.0f), in);
    for (float bad : {NAN, INFINITY, -INFINITY}) {
      auto fx = MakeFx(row.id);
      const Stereo got = Render(*fx, std::vector<float>(kFxParamSlots, bad), in);
      ASSERT_EQ(got.l, want.l) << row.id << " " << bad;
      ASSERT_EQ(got.r, want.r) << row.id << " " << bad;
    }
  }
}

// The granular effect draws grains from the thread's shared random state, so
// two instances on one thread differ by design; the others draw nothing.
TEST(AllEffects, SameInputSameOutput) {
  const Stereo in = Noise(0.5f, 48000);
  for (const FxDescriptor& row : FxRegistry()) {
    if (std::string(row.id) == "clouds") continue;
    auto a = MakeFx(row.id);
    auto b = MakeFx(row.id);
    const std::vector<float> p = Defaults(row.id);
    EXPECT_EQ(Render(*a, p, in).l, Render(*b, p, in).l) << row.id;
  }
}

// --- What a musician relies on ----------------------------------------------

// FEEDBACK at its top still lets the echoes die away: each repeat is at most
// 0.95 of the one before, so ten repeats on the tenth is at least 4.5 dB
// down (8.9 dB in energy) even with the tone control flat.
TEST(DelayFx, FullFeedbackStillDiesAway) {
  auto fx = MakeFx("delay");
  std::vector<float> p = PlainDelay(8.0f / 13.0f);  // 1/4: 24000 samples at 120 BPM
  p[1] = 1.0f;
  Render(*fx, p, Silence(48000));  // let the time settle
  Stereo in = Noise(0.5f, 48000 * 12);
  for (size_t n = 2400; n < in.l.size(); ++n) in.l[n] = in.r[n] = 0.0f;
  const Stereo out = Render(*fx, p, in);
  auto echo = [&](int k) {
    const size_t at = static_cast<size_t>(k) * 24000;
    return Energy(out.l, at, at + 4800) + Energy(out.r, at, at + 4800);
  };
  ASSERT_GT(echo(2), 0.0);
  const double ratio = echo(12) / echo(2);
  EXPECT_LT(ratio, std::pow(0.95, 20) * 1.05) << "ten repeats keep " << ratio << " of the energy";
  EXPECT_GT(ratio, 1e-4) << "the echoes should still be there, only softer";
}

// DAMPING darkens the tail: the brightness of what rings on after a burst
// falls as the knob rises.
TEST(ReverbFx, DampingDarkensTheTail) {
  double previous = 1e9;
  for (float damping : {0.0f, 0.5f, 1.0f}) {
    auto fx = MakeFx("reverb");
    std::vector<float> p = Defaults("reverb");
    p[1] = damping;
    Stereo in = Noise(0.5f, 48000 * 2);
    for (size_t n = 9600; n < in.l.size(); ++n) in.l[n] = in.r[n] = 0.0f;
    const Stereo out = Render(*fx, p, in);
    const double centroid = BandCentroidHz(PowerSpectrum(out.l, 19200), 20.0, 20000.0);
    EXPECT_LT(centroid, previous * 0.85) << "DAMPING " << damping;
    previous = centroid;
  }
}

// The ensemble returns the chorus alone whichever side the dry sound is on:
// an impulse on one input is silent on both outputs until the taps reach it.
TEST(EnsembleFx, NoDryFromEitherSide) {
  for (int side = 0; side < 2; ++side) {
    auto fx = MakeFx("ensemble");
    Stereo in = Silence(24000);
    (side == 0 ? in.l : in.r)[4000] = 1.0f;
    const Stereo out = Render(*fx, Defaults("ensemble"), in);
    for (size_t n = 4000; n < 4000 + 880; ++n) {
      ASSERT_LT(std::fabs(out.l[n]), 1e-4f) << "side " << side << " left " << n;
      ASSERT_LT(std::fabs(out.r[n]), 1e-4f) << "side " << side << " right " << n;
    }
    EXPECT_GT(Energy(out.l, 4880, 6000) + Energy(out.r, 4880, 6000), 1e-3) << "side " << side;
  }
}

// QUALITY's four settings, in order: 16-bit stereo, 16-bit mono, 8-bit
// stereo, 8-bit mono. A left-only input stays on the left in the stereo
// settings and reaches both sides equally in the mono ones; the 8-bit
// settings run at half the rate, so a 12 kHz tone no longer comes through.
// QUALITY's four settings, in order: 16-bit stereo, 16-bit mono, 8-bit
// stereo, 8-bit mono. Heard through the spectral mode, which keeps a steady
// tone steady: a left-only tone stays on the left in the stereo settings and
// reaches both sides equally in the mono ones, and the 8-bit settings add a
// hiss above 6 kHz far above the 16-bit settings' floor.
TEST(CloudsFx, QualitySettingsAreStereoMonoAndEightBitInOrder) {
  struct Case {
    int option;
    bool stereo;
    bool eight_bit;
  };
  const Case cases[] = {{0, true, false}, {1, false, false}, {2, true, true}, {3, false, true}};
  Stereo in = Silence(48000 * 2);
  for (size_t n = 0; n < in.l.size(); ++n) {
    in.l[n] = 0.5f * std::sin(kTwoPi * 500.0f * static_cast<float>(n) / 48000.0f);
  }
  double hiss[4] = {};
  for (const Case& c : cases) {
    auto fx = MakeFx("clouds");
    std::vector<float> p = Defaults("clouds");
    p[5] = 1.0f;         // BLEND: wet only
    p[6] = 0.0f;         // no spread
    p[7] = 0.0f;         // no feedback
    p[8] = 0.0f;         // no reverb
    p[9] = 1.0f;         // SPECTRAL
    p[11] = static_cast<float>(c.option) / 3.0f;
    const Stereo out = Render(*fx, p, in);
    const double left = Energy(out.l, 48000, 96000);
    const double right = Energy(out.r, 48000, 96000);
    ASSERT_GT(left, 1.0) << "option " << c.option;
    if (c.stereo) {
      EXPECT_LT(right, left * 0.01) << "option " << c.option << " should keep the sides apart";
    } else {
      EXPECT_NEAR(right / left, 1.0, 0.05) << "option " << c.option << " should be mono";
    }
    const std::vector<double> power = PowerSpectrum(out.l, 48000);
    hiss[c.option] = BandPower(power, 6000.0, 16000.0) / BandPower(power, 20.0, 23000.0);
  }
  for (const Case& c : cases) {
    if (!c.eight_bit) continue;
    const int same_channels = c.option - 2;
    EXPECT_GT(hiss[c.option], hiss[same_channels] * 10.0)
        << "option " << c.option << " should hiss like 8 bits";
  }
}

}  // namespace
}  // namespace fent
