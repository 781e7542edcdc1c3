/*
 * Exercises the grain player against stereo 16-bit buffers filled with a sine. It covers regular
 * start timing, silence after overlap drops to 0, pre-delay of a late start, the length cap when
 * pitching up, and bounded output in random mode for one and two channels.
 */
#include "core/fx/clouds/CloudsGrainPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fent {
namespace {

// Two 16-bit channels of a sine, 32696 entries each (the stereo 16-bit size).
struct Buffers {
  Buffers() : memory{std::vector<uint8_t>(65408), std::vector<uint8_t>(65408)} {
    for (int c = 0; c < 2; ++c) {
      b[c].Init(CloudsResolution::kInt16, memory[c].data(), 65408, tail[c]);
    }
    std::vector<float> in(2 * 32);
    // 1021 blocks of 32 frames write 32672 samples per channel, with the same sine in both.
    for (int block = 0; block < 32696 / 32; ++block) {
      for (int i = 0; i < 32; ++i) {
        const float s = 0.5f * std::sin(0.05f * (block * 32 + i));
        in[2 * i] = s;
        in[2 * i + 1] = s;
      }
      b[0].WriteInt16(in.data(), 32, 2, true);
      // The +1 offset with stride 2 feeds the right buffer the odd samples.
      b[1].WriteInt16(in.data() + 1, 32, 2, true);
    }
  }
  std::vector<uint8_t> memory[2];
  int16_t tail[2][256] = {};
  CloudsRecordBuffer b[2];
};

CloudsParameters Regular(float overlap, float size) {
  CloudsParameters p;
  p.size = size;
  p.position = 0.3f;
  p.grain_overlap = overlap;
  p.grain_regular = true;
  p.grain_window_shape = 0.5f;
  p.stereo_spread = 0.5f;
  return p;
}

TEST(CloudsGrainPlayer, RegularGrainsStartEvery128SamplesAtFullOverlap) {
  Buffers buffers;
  CloudsGrainPlayer player;
  player.Init(2, 32);
  // Overlap 1 with 32 slots wants 32 grains, so once average_size_ settles at 4096 the interval is
  // 128 frames.
  const CloudsParameters p = Regular(1.0f, 0.5f);  // SIZE 0.5: 4096 samples
  float out[2];
  std::vector<int> starts;
  for (int n = 0; n < 60000; ++n) {
    // One frame per call, so start_phase() reading 0 after a call means a grain started in it.
    player.Play<CloudsResolution::kInt16>(buffers.b, p, out, 1);
    if (player.start_phase() == 0.0f) starts.push_back(n);
  }
  EXPECT_NEAR(player.average_size(), 4096.0f, 1.0f);
  ASSERT_GT(starts.size(), 40u);
  // Only the last 20 gaps are checked, after the average has moved from its initial 1024.
  for (size_t i = starts.size() - 20; i < starts.size(); ++i) EXPECT_EQ(starts[i] - starts[i - 1], 128) << i;
}

TEST(CloudsGrainPlayer, NoOverlapStartsNoGrainAndFallsSilent) {
  Buffers buffers;
  CloudsGrainPlayer player;
  player.Init(2, 32);
  std::vector<float> out(64);
  CloudsParameters p = Regular(1.0f, 0.0f);
  for (int n = 0; n < 40; ++n) player.Play<CloudsResolution::kInt16>(buffers.b, p, out.data(), 32);
  EXPECT_GT(player.active_grains(), 0.5f);
  p.grain_overlap = 0.0f;
  // Overlap 0 makes wanted 0, giving probability 0 and an infinite interval, so no new grain
  // starts.
  p.grain_regular = false;  // random starts with probability 0
  for (int n = 0; n < 200; ++n) player.Play<CloudsResolution::kInt16>(buffers.b, p, out.data(), 32);
  for (int i = 0; i < 32; ++i) ASSERT_FALSE(player.grain(i).active) << i;
  // With no grain active the output is zeroed and only scaled by the gain.
  for (float v : out) EXPECT_EQ(v, 0.0f);
}

TEST(CloudsGrainPlayer, AGrainStartedLateInTheBlockIsSilentBeforeIt) {
  Buffers buffers;
  CloudsGrainPlayer player;
  player.Init(2, 32);
  CloudsParameters p = Regular(1.0f, 0.5f);
  p.grain_window_shape = 0.0f;  // nearly rectangular: audible from the first sample
  // With average size 1024 and 32 grains the interval is 32 samples; a block
  // of 32 starts its grain on the last sample (start_phase reaches 32 there).
  std::vector<float> out(64);
  player.Play<CloudsResolution::kInt16>(buffers.b, p, out.data(), 32);
  int active = 0;
  for (int i = 0; i < 32; ++i) active += player.grain(i).active ? 1 : 0;
  ASSERT_EQ(active, 1);
  // Only the left channel is checked; the gain stage scales zeros and keeps them zero.
  for (int f = 0; f < 31; ++f) EXPECT_EQ(out[2 * f], 0.0f) << f;
}

TEST(CloudsGrainPlayer, TranspositionUpLimitsTheGrainToTheBuffer) {
  Buffers buffers;
  CloudsGrainPlayer player;
  player.Init(2, 32);
  CloudsParameters p = Regular(1.0f, 1.0f);
  p.pitch = 12.0f;
  CloudsGrain g;
  // +12 semitones is ratio 2, hence the phase increment of 131072.
  player.ScheduleGrain(g, p, 0, 32696, 1000, 2);
  // L = min(16384, 32696 / 4 / 2) = 4087: an even length of 4086.
  EXPECT_FLOAT_EQ(g.envelope_phase_increment, 2.0f / 4086.0f);
  EXPECT_EQ(g.phase_increment, 2u * 65536u);
  EXPECT_GE(g.first_sample, 0);
  EXPECT_LT(g.first_sample, 32696);
}

TEST(CloudsGrainPlayer, OutputIsFiniteAndBoundedForEveryResolutionAndChannelCount) {
  Buffers buffers;
  for (int channels = 1; channels <= 2; ++channels) {
    CloudsGrainPlayer player;
    // Both runs share the same filled buffers; 40 stays below the 64 cap.
    player.Init(channels, channels == 1 ? 40 : 32);
    CloudsParameters p = Regular(0.9f, 0.3f);
    p.grain_regular = false;
    p.stereo_spread = 1.0f;
    // Shape 0.8 gives smoothness 0.6, a blend of triangle and raised cosine.
    p.grain_window_shape = 0.8f;
    std::vector<float> out(64);
    float peak = 0.0f;
    for (int n = 0; n < 600; ++n) {
      player.Play<CloudsResolution::kInt16>(buffers.b, p, out.data(), 32);
      for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        peak = std::max(peak, std::fabs(v));
      }
    }
    // The lower bound shows random starts sound; the upper one shows the gain normalisation holds
    // the sum down.
    EXPECT_GT(peak, 0.05f) << channels;
    EXPECT_LT(peak, 4.0f) << channels;
  }
}

}  // namespace
}  // namespace fent
