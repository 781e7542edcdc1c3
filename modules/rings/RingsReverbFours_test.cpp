// The space reverb runs four frames side by side where it can; it must sound
// bit for bit as the same reverb run one frame after another, across the
// ring's wrap, odd block sizes and every setting.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/rings/RingsReverb.h"

namespace fent::rings {
namespace {

class SpaceReverbProbe : public RingsReverb {
 public:
  void Grouped(float* l, float* r, int n) { Run<true>(l, r, n); }
  void OneByOne(float* l, float* r, int n) { RunFrames<true>(l, r, n); }
};

struct SpaceSetting {
  float amount, input_gain, time, diffusion, low_pass;
};

TEST(RingsReverbFours, SpaceReverbSoundsAsFrameByFrame) {
  const SpaceSetting settings[] = {
      {0.5f, 0.2f, 0.7f, 0.625f, 0.7f},
      {1.0f, 1.0f, 0.98f, 0.7f, 0.95f},  // long tail, loud input: saturates the ring
      {0.1f, 0.05f, 0.3f, 0.5f, 0.2f},
  };
  const int blocks[] = {32, 7, 64, 1, 5, 128, 3};
  constexpr int kFrames = 45000;  // wraps the 32768-sample ring
  for (const SpaceSetting& s : settings) {
    auto memory_a = std::make_unique<int16_t[]>(RingsReverb::kSize);
    auto memory_b = std::make_unique<int16_t[]>(RingsReverb::kSize);
    std::memset(memory_a.get(), 0, sizeof(int16_t) * RingsReverb::kSize);
    std::memset(memory_b.get(), 0, sizeof(int16_t) * RingsReverb::kSize);
    SpaceReverbProbe a, b;
    a.Init(memory_a.get());
    b.Init(memory_b.get());
    for (SpaceReverbProbe* p : {&a, &b}) {
      p->amount = s.amount;
      p->input_gain = s.input_gain;
      p->time = s.time;
      p->diffusion = s.diffusion;
      p->low_pass = s.low_pass;
    }
    std::vector<float> la(kFrames), ra(kFrames);
    uint32_t seed = 99u;
    for (int i = 0; i < kFrames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float burst = (i % 9000) < 1500 ? 1.5f : 0.0f;
      la[i] = burst * (static_cast<float>(seed >> 9) / 8388608.0f - 1.0f);
      ra[i] = 0.5f * la[i];
    }
    std::vector<float> lb = la, rb = ra;
    for (int n = 0, k = 0; n < kFrames; ++k) {
      const int size = std::min(blocks[k % 7], kFrames - n);
      a.OneByOne(&la[n], &ra[n], size);
      b.Grouped(&lb[n], &rb[n], size);
      n += size;
    }
    EXPECT_EQ(0, std::memcmp(la.data(), lb.data(), sizeof(float) * kFrames));
    EXPECT_EQ(0, std::memcmp(ra.data(), rb.data(), sizeof(float) * kFrames));
    EXPECT_EQ(0, std::memcmp(memory_a.get(), memory_b.get(), sizeof(int16_t) * RingsReverb::kSize));
  }
}

}  // namespace
}  // namespace fent::rings
