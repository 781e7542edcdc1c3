#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/HandOff.h"

namespace fent {
namespace {

using testing::EngineTestRig;

int CountStatus(const std::vector<uint32_t>& messages, uint8_t status) {
  int n = 0;
  for (uint32_t m : messages) n += ((m >> 8) & 0xFF) == status;
  return n;
}

TEST(BlockRenderer, TempoIsHeldTo20To300AndANonNumberPlaysAt120) {
  struct Case {
    float project_bpm;
    float block_bpm;
  };
  const Case cases[] = {{120.0f, 120.0f}, {10.0f, 20.0f},      {400.0f, 300.0f},
                        {NAN, 120.0f},    {INFINITY, 300.0f}, {-INFINITY, 20.0f}};
  for (const Case& c : cases) {
    EngineTestRig rig;
    rig.project->bpm = c.project_bpm;
    rig.Push(kPlay);
    rig.Render();
    EXPECT_EQ(rig.engine->block_bpm.load(), c.block_bpm) << c.project_bpm;
    EXPECT_NEAR(rig.engine->tick(), c.block_bpm * 0.0008 * 8, 1e-9) << c.project_bpm;
  }
}

TEST(BlockRenderer, At120BpmAQuarterNoteTakes125Blocks) {
  EngineTestRig rig;
  rig.Push(kPlay);
  rig.Render();
  EXPECT_NEAR(rig.engine->tick(), 0.768, 1e-12);
  rig.Render(123);
  EXPECT_LT(rig.engine->tick(), 96.0);
  rig.Render();
  EXPECT_NEAR(rig.engine->tick(), 96.0, 1e-9);
}

int64_t g_device_now_ns = 0;
int64_t DeviceNow() { return g_device_now_ns; }

// A device pulling 512 frames per callback, each callback up to 2 ms early
// or late: every clock and note leaves at the time of its own frame, 20.83 ms
// between clocks at 120 BPM whatever the callbacks do, never due before it
// was queued, and a step's note with the clock of its tick.
TEST(BlockRenderer, MidiOutIsStampedWithTheTimeOfItsFrameNotOfTheCallback) {
  EngineTestRig rig;
  for (int v = 0; v < kVoiceCount; ++v) rig.Put(v, "probe");  // light voices: a quick test
  rig.settings.midi_clock_out = 1;
  rig.settings.midi_out_ch[0] = 1;
  rig.project->bpm = 120.0f;
  Track& track = rig.project->track[0][0];
  track.length = 16;
  track.rate = 2;  // sixteenths: a step every 6 clocks
  for (int i = 0; i < 16; ++i) {
    track.steps[i].on = 1;
    track.steps[i].note = 60;
    track.steps[i].velocity = 100;
    track.steps[i].probability = 100;
    track.steps[i].ratchet = 1;
    track.steps[i].length = 1;
  }
  rig.engine->UseClock(&DeviceNow);
  rig.Push(kPlay);

  std::vector<int64_t> clocks;
  std::vector<int64_t> notes;
  std::vector<float> out(2 * 512);
  uint32_t jitter = 12345u;
  for (int c = 0; c < 200; ++c) {  // about 2 s
    jitter = jitter * 1664525u + 1013904223u;
    const int64_t now = static_cast<int64_t>(c * (512.0 / 48000.0) * 1e9) +
                        static_cast<int64_t>(jitter >> 8) % 4000001 - 2000000;
    g_device_now_ns = now;
    rig.engine->Process(out.data(), 512);
    uint32_t m;
    int64_t send_ns;
    while (rig.engine->midi_out.Pop(&m, &send_ns)) {
      EXPECT_GE(send_ns, now) << "callback " << c;
      EXPECT_LT(send_ns, now + 40000000) << "callback " << c;
      if (m == MidiOutQueue::Pack(1, 0xF8)) clocks.push_back(send_ns);
      if (m == MidiOutQueue::Pack(3, 0x90, 60, 100)) notes.push_back(send_ns);
    }
  }
  ASSERT_GE(clocks.size(), 90u);
  for (size_t i = 1; i < clocks.size(); ++i) {
    EXPECT_NEAR(static_cast<double>(clocks[i] - clocks[i - 1]), 60e9 / (120.0 * 24.0), 100000.0)
        << "clock " << i;
  }
  ASSERT_GE(notes.size(), 15u);
  for (size_t k = 0; k < notes.size() && 6 * k < clocks.size(); ++k) {
    // Within the control step (24 frames, 0.5 ms) that holds the tick.
    EXPECT_NEAR(static_cast<double>(notes[k] - clocks[6 * k]), 0.0, 500000.0) << "note " << k;
  }
}

// The late-worker rig: the test's thread renders the blocks; the pool's one
// worker reads the claim clock `g_worker_late_ns` later than the test's
// thread did when it set the deadline, as if it had woken that late. The
// first voice the test's thread renders waits for the worker's decision, so
// the worker always finds voices left to claim, however late the machine
// runs it: a worker in time is waited for until it has claimed a voice; a
// late one until it has looked at the clock (and so found itself late).
thread_local bool t_renders_blocks = false;
constexpr int64_t kRigBlockStartNs = 1000000000;
std::atomic<int64_t> g_worker_late_ns{0};
std::atomic<int> g_worker_looks{0};
std::atomic<int> g_worker_voices{0};
bool g_wait_for_worker = false;
bool g_worker_in_time = false;
int g_looks_before = 0;
int g_voices_before = 0;

int64_t LateWorkerClaimClock() {
  if (t_renders_blocks) return kRigBlockStartNs;
  g_worker_looks.fetch_add(1);
  return kRigBlockStartNs + g_worker_late_ns.load();
}

int64_t LateWorkerRenderClock() {
  if (!t_renders_blocks) {
    g_worker_voices.fetch_add(1);
  } else if (g_wait_for_worker) {
    g_wait_for_worker = false;
    const bool decided = static_cast<bool>(testing::WaitForHandOff("the late worker to come", [] {
      return g_worker_in_time ? g_worker_voices.load() > g_voices_before
                              : g_worker_looks.load() > g_looks_before;
    }));
    EXPECT_TRUE(decided) << (g_worker_in_time ? "a worker in time claimed no voice"
                                              : "the worker never looked at the clock");
  }
  return 0;
}

// A worker that comes to claim within half a block period of the voices'
// start takes voices; one that comes later takes none, so it can never hold
// the block's end back.
TEST(BlockRenderer, AWorkerLaterThanHalfABlockPeriodClaimsNoVoice) {
  t_renders_blocks = true;
  struct Case {
    int late_percent;  // of the block period
    bool claims;
  };
  for (const Case c : {Case{0, true}, Case{45, true}, Case{55, false}, Case{100, false}}) {
    EngineTestRig rig;
    for (int v = 0; v < kVoiceCount; ++v) rig.Put(v, "probe");
    rig.engine->UseClaimClock(&LateWorkerClaimClock);
    rig.engine->UseRenderClock(&LateWorkerRenderClock);
    rig.engine->SetPoolUse(PoolUse::kAlways);
    g_worker_late_ns.store(kBlockPeriodNs * c.late_percent / 100);
    g_worker_in_time = c.claims;
    rig.engine->Start(1);
    g_worker_voices.store(0);
    for (int b = 0; b < 10; ++b) {
      g_looks_before = g_worker_looks.load();
      g_voices_before = g_worker_voices.load();
      g_wait_for_worker = true;
      rig.Render();
    }
    EXPECT_EQ(rig.engine->pooled_blocks(), 10);
    if (c.claims) {
      EXPECT_GE(g_worker_voices.load(), 10) << "a worker " << c.late_percent
                                            << "% of a period late missed a block";
    } else {
      EXPECT_EQ(g_worker_voices.load(), 0) << "a worker " << c.late_percent << "% of a period late took voices";
    }
  }
  t_renders_blocks = false;
}

TEST(BlockRenderer, MidiClockOutSends24PerQuarterOnlyWhilePlayingAndNotFollowing) {
  EngineTestRig rig;
  rig.settings.midi_clock_out = 1;
  rig.Render(10);
  EXPECT_TRUE(rig.MidiOut().empty());
  rig.Push(kPlay);
  rig.Render(124);  // ticks 0 .. 95.2
  std::vector<uint32_t> sent = rig.MidiOut();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front(), MidiOutQueue::Pack(1, 0xFA));
  EXPECT_EQ(CountStatus(sent, 0xF8), 24);
  rig.Render(125);
  EXPECT_EQ(CountStatus(rig.MidiOut(), 0xF8), 24);
  rig.Push(kStop);
  rig.Render(50);
  sent = rig.MidiOut();
  EXPECT_EQ(CountStatus(sent, 0xFC), 1);
  EXPECT_EQ(CountStatus(sent, 0xF8), 0);
  // Following an incoming clock: no clock goes out.
  rig.settings.midi_clock_in = 1;
  rig.Push(kMidiMessage, 0, 0xFA);
  for (int i = 0; i < 50; ++i) {
    rig.Push(kMidiMessage, 0, 0xF8);
    rig.Render(5);
  }
  sent = rig.MidiOut();
  EXPECT_EQ(CountStatus(sent, 0xF8), 0);
  EXPECT_EQ(CountStatus(sent, 0xFA), 0);
}

TEST(BlockRenderer, FollowingAnIncomingClockJumpsAheadAndHoldsBehindIt) {
  EngineTestRig rig;
  rig.settings.midi_clock_in = 1;
  rig.Push(kMidiMessage, 0, 0xFA);  // start: playing from 0, following
  rig.Render();
  ASSERT_TRUE(rig.engine->playing.load());
  ASSERT_TRUE(rig.engine->external_clock.load());
  // No clocks yet: the position stops 4 ticks ahead of the incoming one.
  rig.Render(20);
  EXPECT_DOUBLE_EQ(rig.engine->tick(), 4.0);
  // The incoming clock runs 20 ticks ahead: the next control step jumps.
  for (int i = 0; i < 6; ++i) rig.Push(kMidiMessage, 0, 0xF8);  // 24 ticks
  rig.Render();
  EXPECT_GE(rig.engine->tick(), 24.0);
  EXPECT_LE(rig.engine->tick(), 28.0);
  // Switching clock-in off goes back to the project's tempo.
  rig.settings.midi_clock_in = 0;
  const double before = rig.engine->tick();
  rig.Render();
  EXPECT_FALSE(rig.engine->external_clock.load());
  EXPECT_NEAR(rig.engine->tick() - before, 0.768, 1e-9);
}

TEST(BlockRenderer, IncomingClockTempoEstimate) {
  EngineTestRig rig;
  rig.settings.midi_clock_in = 1;
  rig.Push(kMidiMessage, 0, 0xF8);  // first clock: no interval yet
  rig.Render(2);
  rig.Push(kMidiMessage, 0, 0xF8);  // 384 frames later: 312.5 BPM, held to 300
  rig.Render();
  EXPECT_NEAR(rig.engine->external_bpm(), 120.0f + 0.15f * 180.0f, 1e-3f);
  rig.Push(kMidiMessage, 0, 0xF8);  // two in one block: interval 0, no estimate
  rig.Push(kMidiMessage, 0, 0xF8);
  rig.Render();
  EXPECT_NEAR(rig.engine->external_bpm(), 147.0f + 0.15f * (300.0f - 147.0f), 1e-3f);
  for (int i = 0; i < 120; ++i) {  // one clock every 960 frames: 125 BPM
    rig.Render(4);
    rig.Push(kMidiMessage, 0, 0xF8);
    rig.Render();
  }
  EXPECT_NEAR(rig.engine->external_bpm(), 125.0f, 0.01f);
  EXPECT_EQ(rig.engine->block_bpm.load(), rig.engine->external_bpm());
}

TEST(BlockRenderer, AQueuedPatternTakesEffectAtTheNextBarLine) {
  EngineTestRig rig;
  rig.Push(kPlay);
  rig.Render(100);  // tick 76.8
  rig.Push(kSetPattern, 0, 3);
  rig.Render();
  EXPECT_EQ(rig.engine->queued_pattern.load(), 3);
  EXPECT_EQ(rig.engine->current_pattern.load(), 0);
  // Up to the block before the bar line the pattern stays.
  ASSERT_TRUE(rig.RenderUntil(
      "the block before the bar line",
      [&] { return rig.engine->tick() + 0.768 >= 384.0 || rig.engine->current_pattern.load() != 0; },
      [](double) {}));
  ASSERT_EQ(rig.engine->current_pattern.load(), 0) << rig.engine->tick();
  rig.Render();  // the block that crosses the bar line
  EXPECT_EQ(rig.engine->current_pattern.load(), 3);
  EXPECT_EQ(rig.engine->queued_pattern.load(), -1);
}

TEST(BlockRenderer, ASongWithoutLoopStopsAtTheEndOfItsLastRow) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.project->song_mode = 1;
  rig.project->song_loop = 0;
  rig.project->song_length = 3;
  for (int r = 0; r < 3; ++r) {
    rig.project->song[r].repeats = 1;
    for (int v = 0; v < kVoiceCount; ++v) rig.project->song[r].pattern[v] = static_cast<int8_t>(r);
  }
  rig.project->track[0][0].steps[0].on = 1;  // would play again at tick 1152
  rig.Push(kPlay);
  rig.Render();
  int rows_seen = 1;
  int last_row = 0;
  ASSERT_TRUE(rig.RenderUntil(
      "the song to stop (or tick 2000)",
      [&] { return !rig.engine->playing.load() || rig.engine->tick() >= 2000.0; }, [&](double) {
        if (rig.engine->song_row.load() != last_row) {
          last_row = rig.engine->song_row.load();
          ++rows_seen;
        }
      }));
  EXPECT_FALSE(rig.engine->playing.load());
  EXPECT_EQ(rows_seen, 3);
  EXPECT_NEAR(rig.engine->tick(), 1152.0, 0.8);
  EXPECT_EQ(rig.engine->step_event_count(0), 0);
}

TEST(BlockRenderer, MixerPanGivesRootTwoOnOneSideAndUnityInTheCentre) {
  struct Case {
    float pan;
    float left_gain;
    float right_gain;
  };
  const float r2 = std::sqrt(2.0f);
  const Case cases[] = {{0.0f, r2, 0.0f},  {0.5f, 1.0f, 1.0f}, {1.0f, 0.0f, r2},
                        {-1.0f, r2, 0.0f}, {2.0f, 0.0f, r2},   {NAN, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    EngineTestRig rig;
    rig.engine->ac_coupling = false;  // the probe's constant level, read as it is
    rig.Put(0, "probe");
    rig.project->mixer[0].level = 0.5f;  // 0.25 x 1.6 = 0.4
    rig.project->mixer[0].pan = c.pan;
    rig.Render(2);  // past the first gain ramp
    const float g = 0.4f * 0.5f;  // level gain x the probe's 0.5
    EXPECT_NEAR(rig.engine->stem_left(0)[100], g * c.left_gain, 1e-6f) << c.pan;
    EXPECT_NEAR(rig.engine->stem_right(0)[100], g * c.right_gain, 1e-6f) << c.pan;
    // Sends are post-fader: the default send 3 is 0.15.
    EXPECT_NEAR(rig.engine->send_left(2)[100], 0.15f * g * c.left_gain, 1e-6f);
    EXPECT_EQ(rig.engine->send_left(0)[100], 0.0f);
  }
}

TEST(BlockRenderer, SoloSilencesTheOthersInMixSendsAndStemsAndMuteWinsOverSolo) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.Put(1, "probe");
  rig.project->mixer[1].solo = 1;
  rig.Render(2);
  EXPECT_EQ(rig.engine->stem_left(0)[50], 0.0f);
  EXPECT_GT(rig.engine->stem_left(1)[50], 0.0f);
  EXPECT_NEAR(rig.engine->send_left(2)[50], 0.15f * rig.engine->stem_left(1)[50], 1e-6f);
  rig.project->mixer[1].mute = 1;
  rig.Render();
  EXPECT_EQ(rig.engine->stem_left(1)[50], 0.0f);
  for (float x : rig.left) ASSERT_EQ(x, 0.0f);
}

TEST(BlockRenderer, MasterSoftClip) {
  // The probe's 0.5 through a level gain of 1 (level^2 x 1.6) and a master
  // gain of 1 (master^2 x 1.2) reaches the master at x = 0.5 * scale.
  struct Case {
    float level_scale;  // mix value reaching the master / 0.5
    float out;
  };
  // Past -3 (scale -8 gives -4) the clip holds -1, as it holds +1 past +3.
  const Case cases[] = {{6.0f, 1.0f}, {2.0f, 28.0f / 36.0f}, {8.0f, 1.0f}, {-6.0f, -1.0f},
                        {-8.0f, -1.0f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    EngineTestRig rig;
    rig.engine->ac_coupling = false;  // the probe's constant level, read as it is
    rig.Put(0, "probe");
    rig.Probe(0).level = 0.5f * (c.level_scale < 0 ? -1.0f : 1.0f);
    rig.project->mixer[0].level = std::sqrt(std::fabs(c.level_scale) / 1.6f);
    rig.project->master = std::sqrt(1.0f / 1.2f);
    rig.Render(2);
    EXPECT_NEAR(rig.left[100], c.out, 2e-6f) << c.level_scale;
    EXPECT_NEAR(rig.engine->master_meter[0], std::fabs(c.out), 1e-5f);
  }
}

TEST(BlockRenderer, NothingNonFiniteReachesTheOutputStemsOrSends) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.Put(1, "probe");
  rig.project->master = NAN;
  rig.project->mixer[0].level = INFINITY;
  rig.project->mixer[1].send[0] = NAN;
  rig.project->mixer[1].level = 3.0e19f;  // squares past the float range
  rig.Render(2);
  for (int f = 0; f < kBlockFrames; ++f) {
    ASSERT_EQ(rig.left[f], 0.0f);
    for (int v = 0; v < 2; ++v) ASSERT_TRUE(std::isfinite(rig.engine->stem_left(v)[f]));
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(std::isfinite(rig.engine->send_left(k)[f]));
  }
}

TEST(BlockRenderer, ScopeSnapshotStartsOnARisingZeroCrossing) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.Probe(0).sine = true;
  rig.Probe(0).level = 0.4f;
  rig.Render(10);
  const float* s = rig.engine->scope_snapshot;
  EXPECT_GT(s[0], 0.0f);
  EXPECT_LT(s[0], 0.05f);
  EXPECT_GT(s[1], s[0]);
  EXPECT_GT(rig.engine->cpu_load.load(), 0.0f);
}

class RecordingPlugin : public PluginExtension {
 public:
  std::vector<ModPluginInputs> inputs;
  const char* Name() override { return "REC"; }
  const char* Subtitle() override { return ""; }
  const char* Help() override { return ""; }
  uint32_t AccentColour() override { return 0; }
  fent::PageStyle PageStyle() override { return {}; }
  int32_t OutputCount() override { return 8; }
  const char* OutputName(int32_t) override { return ""; }
  int32_t SectionCount() override { return 0; }
  const char* SectionName(int32_t) override { return ""; }
  int32_t SectionParamCount(int32_t) override { return 0; }
  const ParamDesc* SectionParams(int32_t) override { return nullptr; }
  void Start() override {}
  void Process(const float*, const ModPluginInputs* in, float* outputs, int32_t steps) override {
    inputs.push_back(*in);
    for (int s = 0; s < steps; ++s) {
      for (int o = 0; o < 8; ++o) outputs[s * 8 + o] = 0.1f * o + 0.01f * s;
    }
    outputs[7 * 8 + 3] = NAN;  // a misbehaving plug-in
  }
  void ParamChanged(int32_t, int32_t, const float*, float) override {}
  void DrawSection(Painter&, const float*, const float*, int32_t, int32_t, float, float, float,
                   float) override {}
  bool DrawIcon(Painter&, uint32_t, float, float, float) override { return false; }
};

TEST(BlockRenderer, TheModulationPluginSeesTempoTransportAndTriggersAndFeedsRoutes) {
  RecordingPlugin plugin;
  EngineTestRig rig(&plugin);
  rig.Put(0, "probe");
  rig.project->track[0][0].steps[0].on = 1;
  rig.project->voice[0].lfo[0].source = 26 + 5;
  rig.project->voice[0].lfo[1].source = 26 + 3;
  rig.Render();
  rig.Push(kPlay);
  rig.Render();
  ASSERT_EQ(plugin.inputs.size(), 2u);
  EXPECT_EQ(plugin.inputs[0].restart, 1);  // first block after construction
  EXPECT_EQ(plugin.inputs[0].playing, 0);
  EXPECT_EQ(plugin.inputs[1].restart, 1);  // first block after a start
  EXPECT_EQ(plugin.inputs[1].playing, 1);
  EXPECT_EQ(plugin.inputs[1].bpm, 120.0f);
  EXPECT_EQ(plugin.inputs[1].step_seconds, 0.0005f);
  EXPECT_EQ(plugin.inputs[1].voice_triggers[0], 1);  // V1's step 0 at tick 0
  rig.Render(124);  // up to the first quarter-note line
  const ModPluginInputs& last = plugin.inputs.back();
  int beats = 0;
  for (uint8_t b : last.beat) beats += b;
  EXPECT_EQ(beats, 1);
  EXPECT_EQ(last.restart, 0);
  EXPECT_NEAR(rig.engine->voices[0].lfo[0].value, 0.5f + 0.07f, 1e-6f);  // step 7, output 5
  EXPECT_EQ(rig.engine->voices[0].lfo[1].value, 0.0f);  // not a number: 0
  EXPECT_NEAR(rig.engine->mod_output_copy[5], 0.57f, 1e-6f);
}

}  // namespace
}  // namespace fent
