// Skipping work whose result is silence (silent gain chunks, flat scopes,
// silent or muted voices in the mixer, zero sends) must not change a single
// bit of what the rack plays: each project here is rendered with the skipping
// on and off and the two renders are hashed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>

#include "core/engine/AudioEvent.h"
#include "core/project/DemoProject.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/Fnv1a.h"

namespace fent {
namespace {

// Stems and scopes are shown or quantised, where -0 and +0 are alike.
void AddFloats(testing::Fnv1a& hash, const float* x, int n, bool fold_zero_sign) {
  for (int i = 0; i < n; ++i) hash.Float(fold_zero_sign && x[i] == 0.0f ? 0.0f : x[i]);
}

struct RenderResult {
  uint64_t hash = 0;
  bool sound = false;         // some block of the master was not silent
  bool silent_voice = false;  // some voice with a module had a silent block
};

// One block's events and project edits, by block number.
using Script = std::function<void(testing::EngineTestRig&, int block)>;

RenderResult RenderDemo(bool skip, int blocks, const Script& script) {
  testing::EngineTestRig rig;
  LoadDemoProject(*rig.project, *rig.engine);
  rig.engine->skip_silent_work = skip;
  RenderResult result;
  testing::Fnv1a fnv(1469598103934665603ull);
  for (int b = 0; b < blocks; ++b) {
    script(rig, b);
    rig.Render();
    const AudioEngine& e = *rig.engine;
    AddFloats(fnv, rig.left, kBlockFrames, false);
    AddFloats(fnv, rig.right, kBlockFrames, false);
    for (int k = 0; k < kSendBusCount; ++k) {
      AddFloats(fnv, e.send_left(k), kBlockFrames, false);
      AddFloats(fnv, e.send_right(k), kBlockFrames, false);
    }
    for (int v = 0; v < kVoiceCount; ++v) {
      const VoiceState& vs = e.voices[v];
      AddFloats(fnv, vs.out_left, kBlockFrames, false);
      AddFloats(fnv, vs.out_right, kBlockFrames, false);
      AddFloats(fnv, e.stem_left(v), kBlockFrames, true);
      AddFloats(fnv, e.stem_right(v), kBlockFrames, true);
      AddFloats(fnv, vs.scope, kVoiceScopePoints, true);
      AddFloats(fnv, &vs.meter, 1, false);
      bool quiet = true;
      for (int f = 0; f < kBlockFrames; ++f) quiet &= vs.out_left[f] == 0.0f && vs.out_right[f] == 0.0f;
      result.silent_voice |= quiet && vs.engine != nullptr && e.owner[v] == -1;
    }
    AddFloats(fnv, e.scope_snapshot, kMasterScopePoints, true);
    for (int f = 0; f < kBlockFrames; ++f) result.sound |= rig.left[f] != 0.0f;
  }
  result.hash = fnv.value();
  return result;
}

// Noise generators keep one state per thread, so each render runs on a
// fresh thread of its own and both start from the same noise.
RenderResult RenderDemoOnNewThread(bool skip, int blocks, const Script& script) {
  RenderResult result;
  std::thread thread([&] { result = RenderDemo(skip, blocks, script); });
  thread.join();
  return result;
}

struct SkipCase {
  const char* name;
  int blocks;
  Script script;
};

TEST(SilentWorkSkipping, RendersAreBitIdenticalWithAndWithoutIt) {
  const SkipCase cases[] = {
      // The demo's song, then stopped so tails die out into flat scopes.
      {"song then stop", 520,
       [](testing::EngineTestRig& rig, int b) {
         if (b == 0) rig.Push(kPlay);
         if (b == 250) rig.Push(kStop);
       }},
      // Muted, soloed and zero-level strips, zero and negative sends.
      {"mixer", 260,
       [](testing::EngineTestRig& rig, int b) {
         ProjectState& p = *rig.project;
         if (b == 0) {
           p.song_mode = 0;
           rig.Push(kPlay);
           p.mixer[1].mute = 1;
           p.mixer[2].level = 0.0f;
           for (int v = 0; v < kVoiceCount; v += 2) {
             for (float& s : p.mixer[v].send) s = 0.0f;
           }
           p.mixer[3].send[1] = -0.5f;
           p.mixer[5].pan = 1.0f;
         }
         if (b == 100) p.mixer[4].solo = 1;
         if (b == 180) p.mixer[4].solo = 0;
       }},
      // Notes from the keys on a few voices, with gaps of silence between.
      {"keys", 300,
       [](testing::EngineTestRig& rig, int b) {
         const int v = (b / 60) % kVoiceCount;
         if (b % 60 == 5) rig.Push(kNoteOn, v, 60 + b / 60, 100);
         if (b % 60 == 20) rig.Push(kNoteOff, v, 60 + b / 60, 0);
       }},
  };
  for (const SkipCase& c : cases) {
    const RenderResult fast = RenderDemoOnNewThread(true, c.blocks, c.script);
    const RenderResult full = RenderDemoOnNewThread(false, c.blocks, c.script);
    EXPECT_TRUE(full.sound) << c.name;
    EXPECT_TRUE(full.silent_voice) << c.name;
    EXPECT_EQ(fast.hash, full.hash) << c.name;
  }
}

}  // namespace
}  // namespace fent
