// The fingerprint notices what a listener would (a tenth more gain, a tenth
// higher cut-off, a detuned note, a wider image, a longer decay) and
// nothing a listener would not (rounding-sized differences), and its table
// rows survive a round trip through text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numbers>

#include "tests/support/SoundFingerprint.h"

namespace fent::harness {
namespace {

// Half a second of a decaying, low-passed saw at hz with noise on the side.
Recording Voice(double hz, double gain, double cutoff_hz, double decay_s, double side) {
  Recording r;
  const int n = 24000;
  r.left.resize(n);
  r.right.resize(n);
  const double a = std::exp(-2.0 * std::numbers::pi * cutoff_hz / kRackRate);
  double lp1 = 0.0, lp2 = 0.0;
  uint32_t noise = 99u;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRackRate;
    const double saw = 2.0 * std::fmod(hz * t, 1.0) - 1.0;
    lp1 += (1.0 - a) * (saw - lp1);
    lp2 += (1.0 - a) * (lp1 - lp2);
    noise = noise * 1664525u + 1013904223u;
    const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) - 0.5;
    const double mid = gain * std::exp(-t / decay_s) * lp2;
    const double s = side * std::exp(-t / decay_s) * white;
    r.left[i] = static_cast<float>(mid + s);
    r.right[i] = static_cast<float>(mid - s);
  }
  return r;
}

SoundFingerprint Print(const Recording& r) { return Fingerprint(r, 19200, 57); }

TEST(SoundFingerprint, ReadsPitchLevelAndDecayOfAKnownSound) {
  const SoundFingerprint f = Print(Voice(220.0, 0.5, 2000.0, 0.1, 0.0));
  EXPECT_NEAR(Cents(f.f0_hz, 220.0), 0.0, 2.0);
  EXPECT_NEAR(f.width, 0.0f, 1e-4f);
  // 20 dB of energy below the loudest 10 ms: 2.3 decay constants of the
  // amplitude; the windows round it to 10 ms.
  EXPECT_NEAR(f.decay_s, 0.1f * std::log(10.0f), 0.015f);
  EXPECT_GT(f.centroid_hz, 220.0f);
  EXPECT_LT(f.centroid_hz, 4000.0f);
}

TEST(SoundFingerprint, ATenthChangeOfAnyConstantMovesAFigureAndRoundingDoesNot) {
  const SoundFingerprint base = Print(Voice(220.0, 0.5, 2000.0, 0.15, 0.05));
  struct Case {
    const char* what;
    Recording take;
    bool moves;
  };
  Recording nudged = Voice(220.0, 0.5, 2000.0, 0.15, 0.05);
  for (float& v : nudged.left) v = std::nextafter(v, 2.0f);
  const Case cases[] = {
      {"gain", Voice(220.0, 0.55, 2000.0, 0.15, 0.05), true},
      {"cut-off", Voice(220.0, 0.5, 2200.0, 0.15, 0.05), true},
      {"pitch", Voice(220.0 * 1.1, 0.5, 2000.0, 0.15, 0.05), true},
      {"decay", Voice(220.0, 0.5, 2000.0, 0.165, 0.05), true},
      {"width", Voice(220.0, 0.5, 2000.0, 0.15, 0.08), true},
      {"last bit", nudged, false},
  };
  for (const Case& c : cases) {
    const auto moved = CompareFingerprints(base, Print(c.take));
    EXPECT_EQ(!moved.empty(), c.moves) << c.what << (moved.empty() ? "" : ": " + moved[0]);
  }
}

TEST(SoundFingerprint, TableRowsSurviveTextAndBadRowsAreRefused) {
  const SoundFingerprint f = Print(Voice(220.0, 0.5, 2000.0, 0.1, 0.02));
  const std::string path = ::testing::TempDir() + "fingerprint_table.txt";
  {
    std::ofstream file(path);
    file << FormatFingerprintTable({{"SHAPE=CSAW default n60", f}}, "heading\nsecond line");
  }
  std::string error;
  const auto rows = ReadFingerprintTable(path, &error);
  ASSERT_TRUE(rows.has_value()) << error;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].name, "SHAPE=CSAW default n60");
  EXPECT_TRUE(CompareFingerprints(f, (*rows)[0].print).empty());

  for (const char* bad : {"no bar here", "x | rms=1", "x | rms=a peak=1", "x | bands=1,2"}) {
    std::ofstream(path) << bad << "\n";
    EXPECT_FALSE(ReadFingerprintTable(path, &error).has_value()) << bad;
  }
  EXPECT_FALSE(ReadFingerprintTable(path + ".missing", &error).has_value());
  std::remove(path.c_str());
}

}  // namespace
}  // namespace fent::harness
