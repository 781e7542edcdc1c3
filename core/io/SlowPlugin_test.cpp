// A plug-in that is too slow is taken out of the render while the rest of the
// rack plays on; a plug-in slow only once, and any built-in module however
// slow, stays. The slow test plug-ins advance the test's own render clock
// instead of sleeping, so what the rack measures is exact; one test lets the
// always-slow plug-in really block.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>

#include "core/io/PluginLoader.h"
#include "core/project/SharedValue.h"
#include "core/registry/EngineRegistry.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

namespace fs = std::filesystem;

std::atomic<int64_t> g_fake_ns{1000000000};
int64_t FakeNow() { return g_fake_ns.load(); }
void Advance(int64_t ns) { g_fake_ns.fetch_add(ns); }
// Every reading 3 ms after the last: every module seems to take 3 ms a block.
int64_t CrawlingNow() { return g_fake_ns.fetch_add(3000000); }

using UseClockFn = void (*)(void (*)(int64_t));

bool Sounds(const float* x) {
  for (int f = 0; f < kBlockFrames; ++f) {
    if (x[f] != 0.0f) return true;
  }
  return false;
}

class SlowPluginTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = "/tmp/fent_slow_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    for (const char* name : {"slow", "slow_once"}) {
      const std::string to = base_ + "/plugins/" + name + "/" + name + ".so";
      std::error_code ec;
      fs::create_directories(fs::path(to).parent_path(), ec);
      fs::copy_file(std::string(FENT_TEST_PLUGIN_DIR) + "/" + name + ".so", to, ec);
      ASSERT_FALSE(ec) << name << ": " << ec.message();
    }
    ::testing::internal::CaptureStdout();
    const int count = LoadPlugins(base_);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(count, 2);
    for (const char* name : {"slow", "slow_once"}) {
      const std::string path = base_ + "/plugins/" + name + "/" + name + ".so";
      void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
      ASSERT_NE(handle, nullptr) << path;
      auto hook = reinterpret_cast<UseClockFn>(dlsym(handle, "fent_test_use_clock"));
      ASSERT_NE(hook, nullptr);
      hooks_.push_back(hook);
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!base_.empty()) fs::remove_all(base_, ec);
  }
  void SetUp() override { UseFakeClockInPlugins(true); }
  void TearDown() override { UseFakeClockInPlugins(false); }
  static void UseFakeClockInPlugins(bool on) {
    for (UseClockFn hook : hooks_) hook(on ? &Advance : nullptr);
  }

  // Module `id` on voice v with its default knobs.
  void Put(int v, const char* id) {
    const int found = FindEngine(id);
    const int index = found >= 0 ? found : testing::TestModuleIndex(id);
    ASSERT_GE(index, 0) << id;
    CopyText(rig_.project->module_id[v], id);
    rig_.engine->SyncEnginesToProject();
    ResetVoiceParams(index, rig_.project->voice[v]);
  }
  bool TakenOut(int v) const { return (rig_.engine->slow_voices.load() >> v & 1u) != 0; }

  static inline std::string base_;
  static inline std::vector<UseClockFn> hooks_;
  testing::EngineTestRig rig_;
};

TEST_F(SlowPluginTest, AlwaysSlowIsTakenOutAfterItsBlocksAndTheRestPlaysOn) {
  rig_.engine->UseRenderClock(&FakeNow);
  Put(0, "plugslow");
  Put(1, "probe");
  rig_.Probe(1).sine = true;
  const int64_t start = FakeNow();
  for (int b = 1; b <= kSlowVoiceBlocks; ++b) {
    EXPECT_FALSE(TakenOut(0)) << "block " << b;
    rig_.Render();
    // Past a whole block period the plug-in renders no further step: one
    // 50 ms call per block, not eight.
    EXPECT_EQ(FakeNow() - start, b * int64_t{50000000});
    EXPECT_EQ(SharedLoad(rig_.engine->voice_render_ns[0]), 50000000);
  }
  EXPECT_TRUE(TakenOut(0));
  EXPECT_FALSE(TakenOut(1));

  for (int b = 0; b < 10; ++b) {
    rig_.Render();
    EXPECT_FALSE(Sounds(rig_.engine->voices[0].out_left)) << b;
    EXPECT_TRUE(Sounds(rig_.engine->stem_left(1))) << b;
  }
  EXPECT_EQ(FakeNow() - start, kSlowVoiceBlocks * int64_t{50000000});  // never called again
  // The module stays on the voice and in the project, so it is saved.
  EXPECT_EQ(rig_.engine->voices[0].registry_index, FindEngine("plugslow"));
  EXPECT_NE(rig_.engine->voices[0].engine, nullptr);
  EXPECT_STREQ(rig_.project->module_id[0], "plugslow");

  // Another module on the voice plays again.
  Put(0, "probe");
  EXPECT_FALSE(TakenOut(0));
  rig_.Render(2);
  EXPECT_TRUE(Sounds(rig_.engine->voices[0].out_left));
}

TEST_F(SlowPluginTest, SlowOnceStaysAndPlays) {
  rig_.engine->UseRenderClock(&FakeNow);
  Put(0, "plugslow1");
  const int64_t start = FakeNow();
  rig_.Render(20);
  EXPECT_EQ(FakeNow() - start, 50000000);
  EXPECT_FALSE(TakenOut(0));
  EXPECT_TRUE(Sounds(rig_.engine->voices[0].out_left));
  EXPECT_EQ(SharedLoad(rig_.engine->voice_render_ns[0]), 0);
}

// The always-slow plug-in takes its time only in the blocks the test marks
// busy: a plug-in that is slow now and then, as a busy moment makes it.
std::atomic<bool> g_busy_block{false};
void AdvanceWhenBusy(int64_t ns) {
  if (g_busy_block.load()) Advance(ns);
}

// Only slow blocks in a row take a plug-in out: one block within its share
// forgives the ones before it, however often it is slow over a long run.
TEST_F(SlowPluginTest, APlugInSlowNowAndThenStaysIn) {
  rig_.engine->UseRenderClock(&FakeNow);
  hooks_[0](&AdvanceWhenBusy);  // "slow"
  Put(0, "plugslow");
  struct Case {
    int busy;  // blocks in a row
    int calm;  // then within its share
  };
  for (const Case c : {Case{1, 4}, Case{kSlowVoiceBlocks - 1, 1}}) {
    for (int round = 0; round < 50; ++round) {
      g_busy_block.store(true);
      rig_.Render(c.busy);
      g_busy_block.store(false);
      rig_.Render(c.calm);
      ASSERT_FALSE(TakenOut(0)) << c.busy << " slow then " << c.calm << " calm, round " << round;
      EXPECT_TRUE(Sounds(rig_.engine->voices[0].out_left));
    }
  }
  // The same busy blocks, enough of them in a row, do take it out.
  g_busy_block.store(true);
  rig_.Render(kSlowVoiceBlocks);
  g_busy_block.store(false);
  EXPECT_TRUE(TakenOut(0));
}

// Under a clock on which everything is slow, a built-in module is measured
// as slow and plays on; a plug-in on the same clock is taken out.
TEST_F(SlowPluginTest, BuiltInModulesAreMeasuredButNeverTakenOut) {
  rig_.engine->UseRenderClock(&CrawlingNow);
  UseFakeClockInPlugins(false);
  Put(0, "probe");
  Put(1, "plugslow1");  // slow only by the clock after its first call
  rig_.Probe(0).sine = true;
  // The slow-once plug-in sleeps for real in its first call.
  rig_.Render(3 * kSlowVoiceBlocks);
  EXPECT_FALSE(TakenOut(0));
  EXPECT_TRUE(TakenOut(1));
  EXPECT_GT(SharedLoad(rig_.engine->voice_render_ns[0]), kBlockPeriodNs * kSlowVoiceShare);
  EXPECT_TRUE(Sounds(rig_.engine->voices[0].out_left));
}

// The real thing: a plug-in that blocks 50 ms in every call, timed by the
// real clock. It is taken out after its slow blocks in a row, however busy
// the machine (a busy machine only makes each call slower): at 50 ms a call,
// within a second. Counted in blocks, not timed.
TEST_F(SlowPluginTest, ABlockingPlugInIsTakenOutAfterItsSlowBlocksByTheRealClock) {
  UseFakeClockInPlugins(false);
  Put(0, "plugslow");
  Put(1, "probe");
  rig_.Probe(1).sine = true;
  int blocks = 0;
  while (!TakenOut(0) && blocks < 100) {
    rig_.Render();
    ++blocks;
  }
  EXPECT_TRUE(TakenOut(0)) << "the blocking plug-in still in after " << blocks << " blocks";
  EXPECT_EQ(blocks, kSlowVoiceBlocks);
  static_assert(kSlowVoiceBlocks * 50 < 1000, "a blocking plug-in is taken out within a second");
  rig_.Render();
  EXPECT_FALSE(Sounds(rig_.engine->voices[0].out_left));
  EXPECT_TRUE(Sounds(rig_.engine->stem_left(1)));
}

}  // namespace
}  // namespace fent
