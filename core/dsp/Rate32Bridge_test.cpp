#include "core/dsp/Rate32Bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fent {
namespace {

constexpr float kTwoPi = 6.28318530717959f;

int CountRisingZeroCrossings(const std::vector<float>& x, size_t from) {
  int count = 0;
  for (size_t i = from + 1; i < x.size(); ++i) count += (x[i - 1] < 0.0f && x[i] >= 0.0f);
  return count;
}

TEST(Rate32Bridge, IdentityCoreKeepsASineAndRunsFourChunksPerBlock) {
  Rate32Bridge bridge;
  bridge.Init();
  int calls = 0;
  auto identity = [&calls](const float* in_l, const float* in_r, float* out_l, float* out_r) {
    ++calls;
    for (int k = 0; k < Rate32Bridge::kChunk; ++k) {
      out_l[k] = in_l[k];
      out_r[k] = in_r[k];
    }
  };
  const int blocks = 250;  // 1 s
  const float hz = 1000.0f;
  std::vector<float> out_l, out_r;
  float in_l[192], in_r[192], o_l[192], o_r[192];
  for (int b = 0; b < blocks; ++b) {
    for (int f = 0; f < 192; ++f) {
      const float t = static_cast<float>(b * 192 + f) / 48000.0f;
      in_l[f] = 0.5f * std::sin(kTwoPi * hz * t);
      in_r[f] = -in_l[f];
    }
    const int before = calls;
    bridge.Process(in_l, in_r, o_l, o_r, 192, identity);
    ASSERT_EQ(calls - before, 4) << "block " << b;
    ASSERT_LE(bridge.FifoAvailable(), 128);
    out_l.insert(out_l.end(), o_l, o_l + 192);
    out_r.insert(out_r.end(), o_r, o_r + 192);
  }
  // Skip the first 0.1 s; 0.9 s of a 1 kHz sine crosses zero upward ~900 times.
  const int crossings = CountRisingZeroCrossings(out_l, 4800);
  EXPECT_NEAR(crossings, 900, 2);
  float peak = 0.0f;
  for (size_t i = 4800; i < out_l.size(); ++i) {
    peak = std::fmax(peak, std::fabs(out_l[i]));
    EXPECT_NEAR(out_r[i], -out_l[i], 1e-5f);
  }
  EXPECT_NEAR(peak, 0.5f, 0.02f);
}

TEST(Rate32Bridge, SplitsOverlongCallsAndKeepsTheFifoBounded) {
  Rate32Bridge bridge;
  bridge.Init();
  int calls = 0;
  auto core = [&calls](const float*, const float*, float* out_l, float* out_r) {
    ++calls;
    for (int k = 0; k < Rate32Bridge::kChunk; ++k) out_l[k] = out_r[k] = 0.25f;
  };
  std::vector<float> in(960, 0.0f), out_l(960), out_r(960);
  bridge.Process(in.data(), in.data(), out_l.data(), out_r.data(), 960, core);
  EXPECT_EQ(calls, 20);  // 960 frames at 48 kHz are 640 at 32 kHz
  EXPECT_LE(bridge.FifoAvailable(), 128);
  EXPECT_NEAR(out_l[959], 0.25f, 0.01f);
}

}  // namespace
}  // namespace fent
