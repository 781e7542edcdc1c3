#include "core/fx/clouds/CloudsDiffuser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fent {
namespace {

// Frames run four at a time where they can and one by one in runs shorter
// than four; both give the same samples and leave the same ring, through
// many wraps of the ring's end.
TEST(CloudsDiffuser, FourFramesAtOnceMatchOneAtATime) {
  constexpr int kFrames = 9000;
  std::vector<FloatFrame> input(kFrames);
  uint32_t seed = 11;
  for (int n = 0; n < kFrames; ++n) {
    seed = seed * 1664525u + 1013904223u;
    input[n] = FloatFrame{static_cast<float>(seed >> 8) / 8388608.0f - 1.0f,
                          std::sin(0.02f * static_cast<float>(n))};
  }
  std::vector<float> ring_a(CloudsDiffuser::kRingSize), ring_b(CloudsDiffuser::kRingSize);
  CloudsDiffuser a, b;
  a.Init(ring_a.data());
  b.Init(ring_b.data());
  a.amount = b.amount = 0.8f;
  std::vector<FloatFrame> out_a = input, out_b = input;
  for (int n = 0; n < kFrames; n += 30) a.Process(&out_a[n], 30);
  for (int n = 0; n < kFrames; n += 3) b.Process(&out_b[n], 3);
  double change = 0.0;
  for (int n = 0; n < kFrames; ++n) {
    ASSERT_EQ(out_a[n].l, out_b[n].l) << n;
    ASSERT_EQ(out_a[n].r, out_b[n].r) << n;
    change += std::fabs(out_a[n].l - input[n].l);
  }
  EXPECT_EQ(ring_a, ring_b);
  EXPECT_GT(change, 100.0);  // the diffuser did change the signal
}

}  // namespace
}  // namespace fent
