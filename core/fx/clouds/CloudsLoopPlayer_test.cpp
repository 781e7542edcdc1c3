/*
 * Checks the loop player on a mono 16-bit buffer: the delay at POSITION 0, that frozen loops
 * repeat, and that pitch sets the crossfade length.
 */
#include "core/fx/clouds/CloudsLoopPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fent {
namespace {

struct LoopFixture {
  LoopFixture() : memory(2 * (1000 + 8)) {
    b[0].Init(CloudsResolution::kInt16, memory.data(), static_cast<int32_t>(memory.size()), tail);
    player.Init(1);
  }
  std::vector<uint8_t> memory;
  int16_t tail[256] = {};
  CloudsRecordBuffer b[2];
  CloudsLoopPlayer player;
};

TEST(CloudsLoopPlayer, PositionZeroDelaysByTwoFrames) {
  LoopFixture f;
  CloudsParameters p;
  std::vector<float> in(32), out(64);
  int n = 0;
  for (int block = 0; block < 100; ++block) {
    // Deterministic values from -50/128 to 50/128.
    for (int i = 0; i < 32; ++i, ++n) in[i] = ((n * 37) % 101 - 50) / 128.0f;
    f.b[0].WriteInt16(in.data(), 32, 1, true);
    f.player.Play<CloudsResolution::kInt16>(f.b, p, out.data(), 32);
    // Block 0 is skipped, and frames 0 and 1 of each block come from the previous block.
    if (block == 0) continue;
    for (int i = 2; i < 32; ++i) {
      // The expected value is the input truncated to 16-bit steps and scaled by 1/32768, as
      // ReadFrame returns it.
      ASSERT_NEAR(out[2 * i], std::trunc(in[i - 2] * 32767.0f) / 32768.0f, 1e-4f) << block << " " << i;
      ASSERT_EQ(out[2 * i], out[2 * i + 1]);
    }
  }
}

TEST(CloudsLoopPlayer, FrozenLoopsRepeatTheHeldMaterial) {
  LoopFixture f;
  std::vector<float> in(32), out(64);
  for (int block = 0; block < 40; ++block) {
    for (int i = 0; i < 32; ++i) in[i] = 0.5f * std::sin(0.2f * (block * 32 + i));
    f.b[0].WriteInt16(in.data(), 32, 1, true);
  }
  CloudsParameters p;
  p.freeze = true;
  p.size = 0.5f;
  p.position = 1.0f;
  // The 1000-entry buffer less the 64-frame margin.
  const float m = 1000.0f - 64.0f;
  f.player.Play<CloudsResolution::kInt16>(f.b, p, out.data(), 32);
  // SIZE 0.5 gives 0.13375 * 936 = 125.19 frames. POSITION 1 would start at 941.5, so the start is
  // pulled back to 936 - 125.19.
  EXPECT_NEAR(f.player.loop_duration(), (0.01f + 0.99f * 0.125f) * m, 1e-2f);
  EXPECT_NEAR(f.player.loop_start(), m - f.player.loop_duration(), 1e-2f);
  // Two passes through a loop sound the same once the crossfade is over.
  const int length = static_cast<int>(f.player.loop_duration());
  std::vector<float> rendered;
  for (int block = 0; block < 30; ++block) {
    f.player.Play<CloudsResolution::kInt16>(f.b, p, out.data(), 32);
    for (int i = 0; i < 32; ++i) rendered.push_back(out[2 * i]);
  }
  float energy = 0.0f;
  for (int i = 100; i < 110; ++i) {
    energy += rendered[i] * rendered[i];
  }
  EXPECT_GT(energy, 0.0f);
  // loop_phase is not an integer multiple, so compare loosely.
  float diff = 0.0f;
  // A restart fires on the first frame whose phase reaches 125.19, i.e. every 126 frames, hence
  // length + 1.
  for (int i = 100; i < 110; ++i) diff += std::fabs(rendered[i] - rendered[i + length + 1]);
  EXPECT_LT(diff, 0.3f);
}

TEST(CloudsLoopPlayer, PitchUpHalvesTheCrossfadeInFrames) {
  LoopFixture f;
  CloudsParameters p;
  p.freeze = true;
  p.size = 1.0f;
  p.pitch = 12.0f;
  std::vector<float> out(64);
  f.player.Play<CloudsResolution::kInt16>(f.b, p, out.data(), 32);
  EXPECT_FLOAT_EQ(f.player.crossfade_length(), 64.0f);
  EXPECT_FLOAT_EQ(f.player.loop_phase(), 64.0f);  // 32 frames at ratio 2
  p.pitch = -12.0f;
  // A fresh fixture is needed, since a running loop takes a new crossfade only at its next
  // restart.
  LoopFixture g;
  g.player.Play<CloudsResolution::kInt16>(g.b, p, out.data(), 32);
  EXPECT_FLOAT_EQ(g.player.crossfade_length(), 32.0f);
}

}  // namespace
}  // namespace fent
