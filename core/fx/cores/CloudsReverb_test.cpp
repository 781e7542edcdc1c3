#include "core/fx/cores/CloudsReverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fent {
namespace {

TEST(CloudsReverb, SilenceInGivesSilenceOut) {
  std::vector<int16_t> memory(CloudsReverb::kMemorySize, 123);
  CloudsReverb reverb;
  reverb.Init(memory.data());
  reverb.amount = 1.0f;
  reverb.input_gain = 0.5f;
  reverb.time = 0.98f;
  std::vector<FloatFrame> frames(32000, FloatFrame{0.0f, 0.0f});
  reverb.Process(frames.data(), frames.size());
  for (const FloatFrame& f : frames) {
    ASSERT_EQ(f.l, 0.0f);
    ASSERT_EQ(f.r, 0.0f);
  }
}

// With no diffusion and no loop gain the tank is a chain of plain delays, so
// a loud constant input shows directly how the memory stores it: it must
// hold at the positive limit (about +8 per store, so +16 at the output)
// instead of wrapping round to a negative value.
TEST(CloudsReverb, LoudInputSaturatesInsteadOfWrapping) {
  std::vector<int16_t> memory(CloudsReverb::kMemorySize);
  CloudsReverb reverb;
  reverb.Init(memory.data());
  reverb.amount = 1.0f;
  reverb.input_gain = 1.0f;
  reverb.time = 0.0f;
  reverb.diffusion = 0.0f;
  reverb.lp = 1.0f;
  std::vector<FloatFrame> frames(16000, FloatFrame{100.0f, 100.0f});
  reverb.Process(frames.data(), frames.size());
  // The longest path (input allpasses, two loop allpasses, one delay) is
  // well under 8000 frames.
  for (size_t n = 8000; n < frames.size(); ++n) {
    ASSERT_NEAR(frames[n].l, 2.0f * 32767.0f / 4096.0f, 1e-3f) << n;
    ASSERT_NEAR(frames[n].r, 2.0f * 32767.0f / 4096.0f, 1e-3f) << n;
  }
}

// Frames run four at a time where they can; runs of fewer than four go one
// by one. Both must give the same samples, through ring wraps, saturation
// and the modulated reads at their extremes (loop B's LFO starts at its peak,
// where loop A reads the samples the first allpass is about to overwrite).
TEST(CloudsReverb, FourFramesAtOnceMatchOneAtATime) {
  constexpr int kFrames = 40000;  // crosses the ring end twice
  std::vector<FloatFrame> input(kFrames);
  uint32_t seed = 7;
  for (int n = 0; n < kFrames; ++n) {
    seed = seed * 1664525u + 1013904223u;
    const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    const float level = (n / 3000) % 3 == 0 ? 30.0f : 0.5f;  // loud spells saturate the ring
    input[n] = FloatFrame{level * noise, level * std::sin(0.01f * static_cast<float>(n))};
  }
  std::vector<int16_t> memory_a(CloudsReverb::kMemorySize), memory_b(CloudsReverb::kMemorySize);
  CloudsReverb a, b;
  a.Init(memory_a.data());
  b.Init(memory_b.data());
  for (CloudsReverb* r : {&a, &b}) {
    r->amount = 0.7f;
    r->input_gain = 0.4f;
    r->time = 0.98f;
    r->diffusion = 0.7f;
    r->lp = 0.6f;
  }
  std::vector<FloatFrame> out_a = input, out_b = input;
  for (int n = 0; n < kFrames; n += 32) a.Process(&out_a[n], 32);
  for (int n = 0; n < kFrames; n += 2) b.Process(&out_b[n], 2);
  for (int n = 0; n < kFrames; ++n) {
    ASSERT_EQ(out_a[n].l, out_b[n].l) << n;
    ASSERT_EQ(out_a[n].r, out_b[n].r) << n;
  }
  EXPECT_EQ(memory_a, memory_b);
  EXPECT_EQ(a.write_ptr, b.write_ptr);
}

}  // namespace
}  // namespace fent
