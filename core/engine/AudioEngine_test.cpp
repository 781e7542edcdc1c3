#include "core/engine/AudioEngine.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "core/project/SharedValue.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/HandOff.h"

#include "core/engine/RealtimeThread.h"

namespace fent {
namespace {

using testing::EngineTestRig;
using testing::ProbeModule;
using testing::TestModuleIndex;

TEST(AudioEngine, A512FramePullRendersThreeBlocksAndKeeps64FramesForTheNextCall) {
  EngineTestRig rig;
  rig.engine->ac_coupling = false;  // a steady level, read as it is
  rig.Put(0, "probe");
  rig.project->mixer[0].pan = 0.0f;  // all left, so interleaving shows
  std::vector<float> out(2 * 512, -1.0f);
  rig.engine->Process(out.data(), 512);
  EXPECT_EQ(rig.Probe(0).renders, 3 * kControlSteps);  // 192 + 192 + 128 frames
  for (int i = 0; i < 512; ++i) EXPECT_EQ(out[2 * i + 1], 0.0f) << i;
  EXPECT_GT(out[2 * 500], 0.1f);

  std::vector<float> more(2 * 64);
  rig.engine->Process(more.data(), 64);  // the rest of the third block
  EXPECT_EQ(rig.Probe(0).renders, 3 * kControlSteps);
  EXPECT_EQ(more[0], out[2 * 511]);  // a steady level carries on
  rig.engine->Process(more.data(), 1);
  EXPECT_EQ(rig.Probe(0).renders, 4 * kControlSteps);
}

TEST(AudioEngine, WhileTheMutexIsHeldEveryCallbackIsSilentAndTheClockStands) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.Push(kPlay);
  std::vector<float> out(2 * 256);
  rig.engine->Process(out.data(), 256);
  ASSERT_TRUE(rig.engine->playing.load());
  const double tick = rig.engine->tick();
  const int renders = rig.Probe(0).renders;
  {
    std::lock_guard<std::mutex> hold(rig.engine->engine_mutex);
    std::thread audio([&] {
      for (int k = 0; k < 5; ++k) {
        std::fill(out.begin(), out.end(), 1.0f);
        rig.engine->Process(out.data(), 256);
        for (float x : out) ASSERT_EQ(x, 0.0f);
      }
    });
    audio.join();
  }
  EXPECT_EQ(rig.engine->tick(), tick);
  EXPECT_EQ(rig.Probe(0).renders, renders);
  rig.engine->Process(out.data(), 256);
  EXPECT_GT(rig.engine->tick(), tick);
}

TEST(AudioEngine, SpansOfMultiVoiceModules) {
  struct Case {
    const char* id;
    int voice;
    std::vector<int> followers;
    int extra;
  };
  const Case cases[] = {
      {"probe_span", 9, {}, 0},      // span clamped to 10 - v
      {"probe_span", 8, {9}, 1},     // span 2 left, one extra output fits
      {"probe_span", 2, {3, 4}, 2},
      {"probe_v5", 2, {3, 4}, 0},    // no extra outputs below version 6
  };
  for (const Case& c : cases) {
    EngineTestRig rig;
    rig.Put(c.voice, c.id);
    for (int v = 0; v < kVoiceCount; ++v) {
      const bool follower = std::find(c.followers.begin(), c.followers.end(), v) != c.followers.end();
      EXPECT_EQ(rig.engine->owner[v], follower ? c.voice : -1) << c.id << " on " << c.voice << " v" << v;
    }
    EXPECT_EQ(rig.engine->extra_outputs[c.voice], c.extra) << c.id << " on " << c.voice;
  }
}

TEST(AudioEngine, FollowersCarryTheOwnersExtraOutputsOrStaySilent) {
  for (const char* id : {"probe_span", "probe_v5"}) {
    EngineTestRig rig;
    rig.engine->ac_coupling = false;  // the outputs' constant levels, read as they are
    rig.Put(3, "probe");
    rig.Put(4, "probe");
    const int notes_before = rig.Probe(3).note_offs;
    rig.Put(2, id);  // V3 and V4 become followers
    rig.Render(2);
    const bool carried = std::string(id) == "probe_span";
    for (int v : {3, 4}) {
      const VoiceState& vs = rig.engine->voices[v];
      for (int f = 0; f < kBlockFrames; ++f) {
        ASSERT_EQ(vs.out_left[f], carried ? 0.25f : 0.0f) << id << " v" << v << " f" << f;
      }
    }
    // Becoming a follower silences the voice's own module once.
    EXPECT_EQ(rig.Probe(3).note_offs, notes_before + 1);
    EXPECT_EQ(rig.Probe(3).renders, 0);
  }
}

TEST(AudioEngine, SyncFollowsProjectIdsAndLeavesUnknownIdsAlone) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  Engine* before = rig.engine->voices[0].engine;
  CopyText(rig.project->module_id[0], "no-such-module");
  rig.engine->SyncEnginesToProject();
  EXPECT_EQ(rig.engine->voices[0].engine, before);
  const int kit = TestModuleIndex("probe_kit");
  CopyText(rig.project->module_id[0], "probe_kit");
  rig.engine->SyncEnginesToProject();
  EXPECT_NE(rig.engine->voices[0].engine, before);
  EXPECT_EQ(rig.engine->voices[0].registry_index, kit);
  EXPECT_EQ(rig.engine->voices[0].engine->SubtrackCount(), 16);
}

TEST(AudioEngine, SetVoiceEngineResetsTheVoicesRunningStateAndHandsBackTheOldModule) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.project->track[0][0].steps[0].on = 1;
  rig.project->track[0][0].steps[0].locks[1] = 100;
  rig.Push(kPlay);
  rig.Render(2);
  VoiceState& vs = rig.engine->voices[0];
  ASSERT_TRUE(vs.gate);
  ASSERT_EQ(vs.locks[1], 100);
  Engine* old = vs.engine;
  Engine* fresh = new ProbeModule();
  fresh->Init();
  EXPECT_EQ(rig.engine->SetVoiceEngine(0, TestModuleIndex("probe"), fresh), old);
  delete old;
  EXPECT_EQ(vs.engine, fresh);
  EXPECT_FALSE(vs.gate);
  EXPECT_EQ(vs.held_count, 0);
  EXPECT_EQ(vs.step_note, -1);
  EXPECT_EQ(vs.gate_end, -1.0);
  EXPECT_EQ(vs.env_stage, 0);
  EXPECT_EQ(vs.locks[1], kLockNone);
  for (float x : vs.prev_left) ASSERT_EQ(x, 0.0f);
  // An invalid voice takes nothing.
  Engine* stray = new ProbeModule();
  EXPECT_EQ(rig.engine->SetVoiceEngine(10, 0, stray), stray);
  delete stray;
}

TEST(AudioEngine, VoiceParamDescListsModuleKnobsThenTheCommonOnes) {
  EngineTestRig rig;
  rig.Put(1, "probe");
  EXPECT_STREQ(rig.engine->VoiceParamDesc(1, 3).name, "P3");
  EXPECT_STREQ(rig.engine->VoiceParamDesc(1, 4).name, "AMP ENVELOPE");
  EXPECT_STREQ(rig.engine->VoiceParamDesc(1, 10).name, "DRIVE");
}

// The calling thread alone, the pool as the program uses it and the pool on
// for every block, with workers at normal priority or real-time (where the
// system allows it), render the same samples bit for bit, noise included:
// each voice draws its noise from its own state, whichever thread renders it.
TEST(AudioEngine, WorkersRenderTheSameBlocksAsTheCallingThreadAlone) {
  auto render = [](PoolUse use, bool realtime) {
    std::vector<float> out(2 * 32 * kBlockFrames);
    // A fresh thread each time: the calling thread's own noise state (the
    // effects') starts where every other render's did, and Process's
    // real-time request stays with that thread.
    std::thread audio([&] {
      EngineTestRig rig;
      for (int v = 0; v < kVoiceCount; ++v) {
        rig.Put(v, v % 2 == 0 ? "testnoise" : "testsynth");
        rig.project->track[0][v].steps[0].on = 1;  // all ten sound from the start
        rig.project->track[0][v].steps[0].note = static_cast<uint8_t>(40 + 3 * v);
      }
      rig.engine->SetPoolUse(use);
      rig.engine->Start(3, realtime);
      rig.Push(kPlay);
      rig.engine->Process(out.data(), static_cast<int>(out.size() / 2));
      if (use == PoolUse::kAlways) {
        EXPECT_EQ(rig.engine->pooled_blocks(), 32);
      } else if (use == PoolUse::kNever) {
        EXPECT_EQ(rig.engine->pooled_blocks(), 0);
      }
      int policy = SCHED_OTHER;
      sched_param param{};
      pthread_getschedparam(pthread_self(), &policy, &param);
      EXPECT_EQ(policy == SCHED_FIFO, realtime && RealtimeSchedulingAllowed());
    });
    audio.join();
    return out;
  };
  const std::vector<float> alone = render(PoolUse::kNever, false);
  float peak = 0.0f;
  for (float x : alone) peak = std::max(peak, std::fabs(x));
  EXPECT_GT(peak, 0.05f);
  struct Setting {
    PoolUse use;
    bool realtime;
  };
  for (const Setting c : {Setting{PoolUse::kAsNeeded, false}, Setting{PoolUse::kAlways, false},
                          Setting{PoolUse::kAlways, true}}) {
    const std::vector<float> other = render(c.use, c.realtime);
    ASSERT_EQ(alone.size(), other.size());
    for (size_t i = 0; i < alone.size(); ++i) {
      ASSERT_EQ(alone[i], other[i]) << c.realtime << " " << static_cast<int>(c.use) << " " << i;
    }
  }
}

// A processor clock per thread that moves g_block_cost at each read: the
// calling thread's block measures one step, a worker's job one step.
std::atomic<int64_t> g_block_cost{0};
int64_t FakeCostClock() {
  thread_local int64_t t = 0;
  return t += g_block_cost.load();
}

// As the program runs it, the pool is woken only while recent blocks cost
// one core half the period or more, however many voices sound (PoolSwitch).
// The other two settings ignore the cost.
TEST(AudioEngine, ThePoolIsUsedOnlyWhileOneCoreWouldNotRenderTheBlockComfortably) {
  EngineTestRig rig;
  for (int v = 0; v < kVoiceCount; ++v) rig.Put(v, "probe");
  rig.engine->UseCostClock(&FakeCostClock);
  rig.engine->Start(3);
  rig.Render();
  for (int v = 0; v < kVoiceCount; ++v) ASSERT_GT(rig.engine->voices[v].meter, 0.0f) << v;  // sounding
  AudioEngine& e = *rig.engine;
  struct Phase {
    PoolUse use;
    int64_t cost_ns;  // what each block (and each worker's job) costs
    int blocks;
    int64_t pooled;   // blocks pooled in this phase
    bool pooled_at_end;
  };
  const Phase phases[] = {
      {PoolUse::kAsNeeded, 400000, 40, 0, false},   // 10% of the period, ten voices: alone
      {PoolUse::kAsNeeded, 3200000, 4, 0, false},   // four stalled blocks: still alone
      {PoolUse::kAsNeeded, 400000, 8, 0, false},
      {PoolUse::kAsNeeded, 3200000, 20, 15, true},  // 80%: on once five of eight were
      {PoolUse::kNever, 3200000, 20, 0, false},
      {PoolUse::kAlways, 1000, 20, 20, true},
  };
  for (const Phase& p : phases) {
    e.SetPoolUse(p.use);
    g_block_cost.store(p.cost_ns);
    const int64_t before = e.pooled_blocks();
    rig.Render(p.blocks);
    EXPECT_EQ(e.pooled_blocks() - before, p.pooled) << p.cost_ns << " " << p.blocks;
    EXPECT_EQ(e.pooled_last_block(), p.pooled_at_end) << p.cost_ns << " " << p.blocks;
  }
}

// The interface edits the project and reads what the engine shows while the
// audio thread renders with its workers: every value both sides touch must be
// read and written whole. Run under ThreadSanitizer in CI, where a plain
// access on either side is reported.
TEST(AudioEngine, InterfaceEditsWhileTheAudioThreadRenders) {
  EngineTestRig rig;
  for (int v = 0; v < kVoiceCount; ++v) rig.Put(v, v == 6 ? "probe_kit" : "testsynth");
  rig.engine->Start(3);
  rig.engine->SetPoolUse(PoolUse::kAlways);
  rig.Push(kPlay);
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<float> out(2 * 512);
    for (int i = 0; i < 150; ++i) rig.engine->Process(out.data(), 512);
    done.store(true);
  });
  ProjectState& p = *rig.project;
  float seen = 0.0f;
  const auto guard = std::chrono::steady_clock::now() + testing::kHandOffGuard;
  for (int k = 0; !done.load(); ++k) {
    if (k % 1024 == 0 && std::chrono::steady_clock::now() >= guard) {
      ADD_FAILURE() << "waited " << testing::kHandOffGuard.count() << " s for the audio thread's 150 blocks";
      break;
    }
    const int v = k % kVoiceCount;
    const float x = static_cast<float>(k % 100) / 100.0f;
    Step& step = p.track[0][v].steps[k % 16];
    SharedStore(step.on, static_cast<uint8_t>(k & 1));
    SharedStore(step.note, static_cast<uint8_t>(40 + k % 40));
    SharedStore(step.locks[k % 5], static_cast<uint16_t>(k * 13));
    SharedStore(step.ratchet, static_cast<uint8_t>(1 + k % 4));
    SharedStore(p.track[0][6].lanes[k % 12][k % 16].on, static_cast<uint8_t>(1));
    SharedStore(p.voice[v].values[k % 11], x);
    SharedStore(p.voice[v].sub_values[k % 12][k % 12], x);
    SharedStore(p.voice[v].lfo[k % 4].depth, x - 0.5f);
    SharedStore(p.voice[v].lfo[k % 4].dest, static_cast<int16_t>(k % 3 == 0 ? kRouteDestPitch : k % 11));
    SharedStore(p.voice[v].lfo[k % 4].source, static_cast<uint8_t>(k % 34));
    SharedStore(p.mixer[v].level, x);
    SharedStore(p.mixer[v].pan, x);
    SharedStore(p.mixer[v].solo, static_cast<uint8_t>(k % 50 == 0));
    SharedStore(p.scale[v].snap_notes, static_cast<uint8_t>(k & 1));
    SharedStore(p.swing, 0.5f + x * 0.25f);
    SharedStore(p.bpm, 60.0f + 100.0f * x);
    SharedStore(rig.settings.midi_out_ch[v], k % 3);
    rig.engine->stick[k % 4].store(x);
    rig.engine->selected_voice.store(v);
    if (k % 64 == 0) rig.Push(kNoteOn, v, 60, 100);
    if (k % 64 == 32) rig.Push(kNoteOff, v, 60);
    // What the pages read.
    const VoiceState& vs = rig.engine->voices[v];
    seen += SharedLoad(vs.meter) + SharedLoad(vs.lamp) + SharedLoad(vs.scope[k % 128]) +
            SharedLoad(vs.shown_params[k % 11]) + SharedLoad(vs.lfo[k % 4].value) +
            SharedLoad(vs.lfo[k % 4].phase) + SharedLoad(vs.sub_params[k % 12][k % 12]) +
            SharedLoad(vs.lane_lamps[k % 12]) + SharedLoad(vs.locks[k % 25]) +
            SharedLoad(vs.lane_locks[k % 12][k % 12]) + SharedLoad(rig.engine->master_meter[k & 1]) +
            SharedLoad(rig.engine->scope_snapshot[k % 256]) + rig.engine->cpu_load.load() +
            static_cast<float>(rig.engine->voice_step[v].load() + rig.engine->current_pattern.load());
    uint32_t m;
    while (rig.engine->midi_out.Pop(&m)) {
    }
  }
  audio.join();
  EXPECT_TRUE(std::isfinite(seen));
}

}  // namespace
}  // namespace fent
