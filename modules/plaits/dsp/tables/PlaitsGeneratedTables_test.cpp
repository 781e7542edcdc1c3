// The data tables the generator makes: the properties the models rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "modules/plaits/dsp/tables/PlaitsFmFrequencyTable.h"
#include "modules/plaits/dsp/tables/PlaitsWaveshaperTables.h"
#include "modules/plaits/dsp/tables/PlaitsWavetables.h"

namespace fent::plaits {
namespace {

int ZeroCrossings(const float* t, int n) {
  int count = 0;
  for (int i = 0; i < n; ++i) {
    if (t[i] == 0.0f) {
      ++count;  // an exact zero between opposite signs
    } else if (i + 1 < n && t[i + 1] != 0.0f && (t[i] < 0.0f) != (t[i + 1] < 0.0f)) {
      ++count;
    }
  }
  return count;
}

TEST(PlaitsWaveshaperTables, FollowTheirRulesAndShapes) {
  const auto& t = kPlaitsWaveshaperTables;
  for (int i = 0; i < kPlaitsWaveshaperSize; ++i) {
    EXPECT_EQ(t[2][i], std::clamp(256 * (i - 128), -32767, 32767)) << i;
    EXPECT_EQ(t[4][i], std::lround(32767.0 * std::sin(1.5 * std::numbers::pi * (i - 128) / 128.0)))
        << i;
  }
  // The S-curves: through +-1 at the ends and +-16384 at +-0.5 of the input,
  // steeper at the centre than around +-0.5, table 0 more so than table 1.
  for (int k : {0, 1}) {
    EXPECT_EQ(t[k][0], -32767);
    EXPECT_EQ(t[k][256], 32767);
    EXPECT_EQ(t[k][128], 0);
    EXPECT_NEAR(t[k][64], -16384, 1);
    EXPECT_NEAR(t[k][192], 16384, 1);
    EXPECT_GT(t[k][129] - t[k][128], 2 * (t[k][193] - t[k][192]));
  }
  EXPECT_GT(t[0][129] - t[0][128], t[1][129] - t[1][128]);
  EXPECT_GT(t[1][129] - t[1][128], 256);
  // The bump: odd, zero with zero slope at the centre and the ends, its
  // extremes at entries 43 and 213.
  for (int i = 0; i <= 128; ++i) EXPECT_EQ(t[3][128 + i], -t[3][128 - i]) << i;
  EXPECT_EQ(t[3][0], 0);
  EXPECT_EQ(t[3][128], 0);
  EXPECT_LT(std::abs(t[3][129]), 30);
  EXPECT_LT(std::abs(t[3][255]), 300);
  EXPECT_EQ(t[3][43], -29125);
  EXPECT_EQ(t[3][213], 29125);
  for (int i = 0; i < kPlaitsWaveshaperSize; ++i) EXPECT_LE(std::abs(t[3][i]), 29125) << i;
}

TEST(PlaitsFoldTables, OddWithTheirEndsSlopesAndCrossings) {
  struct Case {
    const float* table;
    float first;
    float last;
    float centre_slope;
    int crossings;
  };
  const Case cases[] = {
      {kPlaitsFold, -0.99805f, 1.0f, 0.078f, 5},
      {kPlaitsFold2, 1.0f, -1.00137f, 0.0964f, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.table[256], 0.0f);
    for (int k = 1; k <= 256; ++k) EXPECT_EQ(c.table[256 + k], -c.table[256 - k]) << k;
    EXPECT_NEAR(c.table[0], c.first, 1e-5f);
    EXPECT_NEAR(c.table[514], c.last, 1e-5f);
    EXPECT_NEAR(c.table[515], c.last, 1e-5f);
    EXPECT_NEAR(std::fabs(c.table[257] - c.table[256]), c.centre_slope, 0.002f);
    EXPECT_EQ(ZeroCrossings(c.table, kPlaitsFoldSize), c.crossings);
  }
}

std::vector<float> Slopes(int wave) {
  const int16_t* w = PlaitsWave(wave);
  std::vector<float> d(128);
  for (int k = 0; k < 128; ++k) d[k] = static_cast<float>(w[k + 1] - w[k]);
  return d;
}

float Rms(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(x.size())));
}

TEST(PlaitsWavetables, IntegratedCyclesWithGuardSamples) {
  for (int w = 0; w < kPlaitsWaveCount; ++w) {
    const int16_t* wave = PlaitsWave(w);
    int peak = 0;
    for (int k = 0; k < 128; ++k) peak = std::max(peak, std::abs(static_cast<int>(wave[k])));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(wave[128 + k], wave[k]) << w;
    EXPECT_GT(peak, 3000) << w;
    EXPECT_LE(peak, 30000) << w;
    // Once differentiated: the loudness of a sine of slope amplitude 1024 at
    // most, and never beyond 0.95 of it at a peak.
    const std::vector<float> slopes = Slopes(w);
    EXPECT_LE(Rms(slopes), 1024.0f / std::sqrt(2.0f) + 4.0f) << w;
    EXPECT_GT(Rms(slopes), 300.0f) << w;
    for (float s : slopes) EXPECT_LE(std::fabs(s), 0.95f * 1024.0f + 2.0f) << w;
  }
}

// Neighbours in a bank's grid differ by much less than the waves at large,
// so scanning across the grid morphs instead of jumping.
TEST(PlaitsWavetables, NeighboursMorphSmoothly) {
  for (int bank = 0; bank < 3; ++bank) {
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int i = 64 * bank + 8 * y + x;
        const std::vector<float> a = Slopes(i);
        for (int j : {x < 7 ? i + 1 : -1, y < 7 ? i + 8 : -1}) {
          if (j < 0) continue;
          const std::vector<float> b = Slopes(j);
          std::vector<float> d(128);
          for (int k = 0; k < 128; ++k) d[k] = a[k] - b[k];
          EXPECT_LT(Rms(d), 0.75f * Rms(a)) << i << " " << j;
        }
      }
    }
  }
  // Far apart, they are different sounds.
  const int far[][2] = {{7, 56}, {64, 127}, {128, 191}, {0, 100}};
  for (const auto& pair : far) {
    const std::vector<float> a = Slopes(pair[0]), b = Slopes(pair[1]);
    std::vector<float> d(128);
    for (int k = 0; k < 128; ++k) d[k] = a[k] - b[k];
    EXPECT_GT(Rms(d), Rms(a)) << pair[0] << " " << pair[1];
  }
}

TEST(PlaitsFmFrequencyTable, PlateausAndRamps) {
  struct Case {
    float knob;
    float semitones;
  };
  const Case cases[] = {
      {0.0f, -12.0f},          {1.0f, 36.0f},          {30.0f / 128.0f, 0.0f},
      {0.5f, 12.16f},          {96.0f / 128.0f, 24.0f}, {6.5f / 128.0f, -10.745f},
      {std::nanf(""), -12.0f}, {2.0f, 36.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(PlaitsFmRatioSemitones(c.knob), c.semitones, 1e-4f) << c.knob;
  }
}

}  // namespace
}  // namespace fent::plaits
