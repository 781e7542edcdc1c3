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

// A core with memory and a different hand per instance, so a lost or swapped
// chunk, or state handed to the wrong bridge, changes the output.
struct LeakyCore {
  float gain;
  float state_l = 0.0f;
  float state_r = 0.0f;
  void operator()(const float* in_l, const float* in_r, float* out_l, float* out_r) {
    for (int k = 0; k < Rate32Bridge::kChunk; ++k) {
      state_l = 0.9f * state_l + gain * in_l[k];
      state_r = 0.7f * state_r - gain * in_r[k];
      out_l[k] = state_l + 0.1f * in_r[k];
      out_r[k] = state_r;
    }
  }
};

std::vector<float> Signal(int frames, float hz, uint32_t seed) {
  std::vector<float> x(static_cast<size_t>(frames));
  for (int n = 0; n < frames; ++n) {
    seed = seed * 1664525u + 1013904223u;
    x[static_cast<size_t>(n)] = 0.4f * std::sin(kTwoPi * hz * static_cast<float>(n) / 48000.0f) +
                                0.1f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return x;
}

// Whole blocks take the one-go road; 96-frame calls keep to the chunk road
// that pulls chunks as the interpolator needs them. Both must agree exactly.
TEST(Rate32Bridge, WholeBlocksGiveTheSameSamplesAsTheChunkRoad) {
  constexpr int kFrames = 192 * 40;
  const std::vector<float> in_l = Signal(kFrames, 440.0f, 1);
  const std::vector<float> in_r = Signal(kFrames, 3000.0f, 2);
  Rate32Bridge blocks, pieces;
  blocks.Init();
  pieces.Init();
  LeakyCore core_blocks{0.5f}, core_pieces{0.5f};
  std::vector<float> bl(kFrames), br(kFrames), pl(kFrames), pr(kFrames);
  for (int n = 0; n < kFrames; n += 192) {
    blocks.Process(&in_l[n], &in_r[n], &bl[n], &br[n], 192, core_blocks);
    ASSERT_TRUE(blocks.AtBlockBoundary());
  }
  for (int n = 0; n < kFrames; n += 96) {
    pieces.Process(&in_l[n], &in_r[n], &pl[n], &pr[n], 96, core_pieces);
  }
  EXPECT_EQ(bl, pl);
  EXPECT_EQ(br, pr);
  float peak = 0.0f;
  for (float x : bl) peak = std::fmax(peak, std::fabs(x));
  EXPECT_GT(peak, 0.1f);

  // An odd-sized call leaves a bridge off the block boundary; it still
  // matches, taking the chunk road until whole blocks line up again.
  std::vector<float> a(300), b(300), c(300), d(300);
  blocks.Process(&in_l[0], &in_r[0], a.data(), b.data(), 100, core_blocks);
  pieces.Process(&in_l[0], &in_r[0], c.data(), d.data(), 100, core_pieces);
  EXPECT_FALSE(blocks.AtBlockBoundary());
  blocks.Process(&in_l[100], &in_r[100], a.data() + 100, b.data() + 100, 192, core_blocks);
  pieces.Process(&in_l[100], &in_r[100], c.data() + 100, d.data() + 100, 192, core_pieces);
  EXPECT_EQ(a, c);
  EXPECT_EQ(b, d);
}

// Two bridges converted in one four-lane pass give what each gives alone.
TEST(Rate32Bridge, PairGivesWhatEachBridgeGivesAlone) {
  constexpr int kFrames = 192 * 30;
  std::vector<float> in[4] = {Signal(kFrames, 220.0f, 3), Signal(kFrames, 5000.0f, 4),
                              Signal(kFrames, 1234.0f, 5), Signal(kFrames, 60.0f, 6)};
  Rate32Bridge pair_a, pair_b, alone_a, alone_b;
  for (Rate32Bridge* r : {&pair_a, &pair_b, &alone_a, &alone_b}) r->Init();
  LeakyCore core_pa{0.5f}, core_pb{-1.5f}, core_aa{0.5f}, core_ab{-1.5f};
  std::vector<float> pair_out[4], alone_out[4];
  for (auto& v : pair_out) v.resize(kFrames);
  for (auto& v : alone_out) v.resize(kFrames);
  for (int n = 0; n < kFrames; n += 192) {
    const float* const ins[4] = {&in[0][n], &in[1][n], &in[2][n], &in[3][n]};
    float* const outs[4] = {&pair_out[0][n], &pair_out[1][n], &pair_out[2][n], &pair_out[3][n]};
    Rate32Bridge::ProcessPair(pair_a, core_pa, pair_b, core_pb, ins, outs);
    alone_a.Process(ins[0], ins[1], &alone_out[0][n], &alone_out[1][n], 192, core_aa);
    // The second bridge alone in pieces, so the pair is held to the chunk road.
    alone_b.Process(ins[2], ins[3], &alone_out[2][n], &alone_out[3][n], 96, core_ab);
    alone_b.Process(ins[2] + 96, ins[3] + 96, &alone_out[2][n + 96], &alone_out[3][n + 96], 96,
                    core_ab);
  }
  for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(pair_out[lane], alone_out[lane]) << lane;
}

}  // namespace
}  // namespace fent
