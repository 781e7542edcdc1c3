// The demo song, every module it uses, rendered by the calling thread alone,
// by the worker pool as the program uses it and by the pool for every block:
// the same samples bit for bit, noise of the drums and strings included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>

#include "core/engine/AudioEvent.h"
#include "core/project/DemoProject.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/Fnv1a.h"

namespace fent {
namespace {

struct Render {
  uint64_t hash = 0;
  float peak = 0.0f;
  int64_t pooled = 0;
};

// On a fresh thread, so the calling thread's own noise (the effects') starts
// alike in every render.
Render RenderDemo(PoolUse use, int blocks) {
  Render r;
  std::thread audio([&] {
    testing::EngineTestRig rig;
    LoadDemoProject(*rig.project, *rig.engine);
    rig.engine->SetPoolUse(use);
    rig.engine->Start(3);
    rig.Push(kPlay);
    testing::Fnv1a fnv(1469598103934665603ull);
    for (int b = 0; b < blocks; ++b) {
      rig.Render();
      for (int f = 0; f < kBlockFrames; ++f) {
        fnv.Float(rig.left[f]);
        fnv.Float(rig.right[f]);
        r.peak = std::max(r.peak, std::fabs(rig.left[f]));
      }
      for (int v = 0; v < kVoiceCount; ++v) {
        for (int f = 0; f < kBlockFrames; ++f) fnv.Float(rig.engine->voices[v].out_left[f]);
      }
    }
    r.hash = fnv.value();
    r.pooled = rig.engine->pooled_blocks();
  });
  audio.join();
  return r;
}

TEST(PoolUse, TheDemoSongRendersTheSameAloneAsNeededAndPooled) {
  constexpr int kBlocks = 300;  // 1.2 s
  const Render alone = RenderDemo(PoolUse::kNever, kBlocks);
  EXPECT_GT(alone.peak, 0.05f);
  EXPECT_EQ(alone.pooled, 0);
  const Render as_needed = RenderDemo(PoolUse::kAsNeeded, kBlocks);
  EXPECT_EQ(as_needed.hash, alone.hash);
  const Render pooled = RenderDemo(PoolUse::kAlways, kBlocks);
  EXPECT_EQ(pooled.pooled, kBlocks);
  EXPECT_EQ(pooled.hash, alone.hash);
}

}  // namespace
}  // namespace fent
