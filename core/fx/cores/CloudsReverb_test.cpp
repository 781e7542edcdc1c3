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

}  // namespace
}  // namespace fent
