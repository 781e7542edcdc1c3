// Following an incoming MIDI clock played in time: clock bytes read at known
// moments by a stand-in MIDI thread, blocks rendered in two-block callbacks
// as an audio device asks for them, and the sequencer's steps measured in
// rendered frames against the clock they should land on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;

int64_t g_now_ns = 0;
int64_t FakeNow() { return g_now_ns; }

constexpr int64_t kCallbackNs = 8000000;  // 384 frames: two blocks per callback
constexpr double kFramesPerNs = 48000.0 * 1e-9;

struct FollowRun {
  std::vector<double> step_frames;  // frame of each step note of voice 0
  float final_bpm = 0.0f;
};

// Start, then `clocks` clock bytes at `bpm`, each read by the MIDI thread a
// little after it was sent (0..0.6 ms, fixed pseudo-random pattern).
// A 16-step track of sixteenth notes on voice 0: one step every 6 clocks.
FollowRun PlayTimedClock(EngineTestRig& rig, double bpm, int clocks) {
  rig.settings.midi_clock_in = 1;
  for (int v = 0; v < kVoiceCount; ++v) rig.Put(v, "probe");  // light voices: a quick test
  Track& track = rig.project->track[0][0];
  track.length = 16;
  track.rate = 2;
  for (int i = 0; i < 16; ++i) {
    track.steps[i].on = 1;
    track.steps[i].note = 60;
    track.steps[i].velocity = 100;
    track.steps[i].probability = 100;
    track.steps[i].ratchet = 1;
    track.steps[i].length = 1;
  }
  rig.engine->UseClock(&FakeNow);

  const double period_ns = 60e9 / (bpm * 24.0);
  const double start_ns = 50e6;  // 50 ms after the audio started
  auto read_ns = [&](int i) {
    uint32_t x = 2463534242u + static_cast<uint32_t>(i) * 2654435761u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return static_cast<int64_t>(start_ns + i * period_ns + (x % 600) * 1000.0);
  };

  FollowRun run;
  int next = 0;  // 0 = the start byte, i >= 1 = clock i
  const double end_ns = start_ns + (clocks + 2) * period_ns;
  for (int64_t now = 0; now < end_ns; now += kCallbackNs) {
    while (next <= clocks && read_ns(next) <= now) {
      AudioEvent e{kMidiMessage, 0, static_cast<uint8_t>(next == 0 ? 0xFA : 0xF8), 0, 0};
      e.time_ns = read_ns(next);
      rig.engine->PushEvent(e);
      ++next;
    }
    g_now_ns = now;
    for (int b = 0; b < 2; ++b) {
      const double block_start = rig.engine->frames_rendered();
      rig.Render();
      for (int k = 0; k < rig.engine->step_event_count(0); ++k) {
        const StepEvent& e = rig.engine->step_events(0)[k];
        if (e.kind == kStepNote) run.step_frames.push_back(block_start + e.control_step * 24.0);
      }
    }
  }
  run.final_bpm = rig.engine->external_bpm();
  return run;
}

TEST(ClockFollow, StepsLandOnTheIncomingClockAndTheTempoHolds) {
  for (const double bpm : {90.0, 140.0, 160.0}) {
    EngineTestRig rig;
    const int clocks = 24 * 8;  // two bars
    const FollowRun run = PlayTimedClock(rig, bpm, clocks);
    const double period_frames = 60.0 * 48000.0 / (bpm * 24.0);
    const int steps = clocks / 6 + 1;
    ASSERT_EQ(static_cast<int>(run.step_frames.size()), steps) << bpm;

    // Step k belongs to clock 6k (step 0 to the start byte), sent at
    // 50 ms + 6k periods; the offset from there is the follower's fixed delay.
    std::vector<double> offsets;
    for (int k = 0; k < steps; ++k) {
      offsets.push_back(run.step_frames[k] - (50e6 * kFramesPerNs + 6.0 * k * period_frames));
    }
    double mean = 0.0;
    for (double o : offsets) mean += o;
    mean /= steps;
    double var = 0.0;
    double worst = 0.0;
    for (double o : offsets) {
      var += (o - mean) * (o - mean);
      worst = std::fmax(worst, std::fabs(o - mean));
    }
    const double sd_ms = std::sqrt(var / steps) / 48.0;
    EXPECT_LT(sd_ms, 4.0) << bpm;
    EXPECT_LT(worst / 48.0, 4.0) << bpm;  // no step far off, the second included
    EXPECT_GE(mean, 0.0) << bpm;
    EXPECT_LT(mean / 48.0, 12.0) << bpm;  // a fixed delay of a few milliseconds

    // Long run: the steps' spacing and the shown tempo within 0.5%.
    const double spacing = (run.step_frames.back() - run.step_frames[steps / 4]) /
                           (steps - 1 - steps / 4);
    EXPECT_NEAR(spacing / (6.0 * period_frames), 1.0, 0.005) << bpm;
    EXPECT_NEAR(run.final_bpm / bpm, 1.0, 0.005) << bpm;
  }
}

// After an incoming clock ran and ended (a stop message, or clock bytes
// that stop coming), the instrument's own START plays at its own tempo.
TEST(ClockFollow, AfterTheClockEndsTheTransportRunsOnItsOwn) {
  struct Case {
    const char* name;
    bool stop_message;
    int idle_blocks;  // rendered with nothing coming in
  };
  const Case cases[] = {{"stop message", true, 1}, {"clock silent half a second", false, 126}};
  for (const Case& c : cases) {
    EngineTestRig rig;
    for (int v = 0; v < kVoiceCount; ++v) rig.Put(v, "probe");
    rig.settings.midi_clock_in = 1;
    rig.Push(kMidiMessage, 0, 0xFA);
    for (int i = 0; i < 100; ++i) {  // 400 ticks of clock, 5 blocks apart
      rig.Push(kMidiMessage, 0, 0xF8);
      rig.Render(5);
    }
    ASSERT_TRUE(rig.engine->external_clock.load()) << c.name;
    ASSERT_GT(rig.engine->tick(), 390.0) << c.name;
    if (c.stop_message) rig.Push(kMidiMessage, 0, 0xFC);
    rig.Render(c.idle_blocks);
    EXPECT_FALSE(rig.engine->external_clock.load()) << c.name;
    if (!c.stop_message) rig.Push(kStop);
    rig.Render();
    ASSERT_FALSE(rig.engine->playing.load()) << c.name;

    rig.Push(kPlay);
    rig.Render();
    EXPECT_NEAR(rig.engine->tick(), 0.768, 1e-9) << c.name;  // not a jump to the old clock
    rig.Render(124);
    EXPECT_NEAR(rig.engine->tick(), 96.0, 1e-6) << c.name;  // one quarter at 120 BPM, no hold
  }
}

}  // namespace
}  // namespace fent
