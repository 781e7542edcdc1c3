#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;

struct Fired {
  double tick;  // start of the control step it fell in (0.096 ticks at 120 BPM)
  int kind;
  int note;
  float velocity;
};

// Plays from the top until `until`, collecting voice v's step events with the
// tick at which their control step began.
std::vector<Fired> Play(EngineTestRig& rig, int v, double until) {
  std::vector<Fired> fired;
  if (!rig.engine->playing.load()) rig.engine->SetPlaying(true);
  EXPECT_TRUE(rig.RenderUntil(
      "the clock to reach tick " + std::to_string(until), [&] { return rig.engine->tick() >= until; },
      [&](double t0) {
        const double step = (rig.engine->tick() - t0) / kControlSteps;
        for (int i = 0; i < rig.engine->step_event_count(v); ++i) {
          const StepEvent& e = rig.engine->step_events(v)[i];
          fired.push_back(Fired{t0 + e.control_step * step, e.kind, e.note, e.velocity});
        }
      }));
  return fired;
}

std::vector<double> TicksOf(const std::vector<Fired>& fired, int kind) {
  std::vector<double> ticks;
  for (const Fired& f : fired) {
    if (f.kind == kind) ticks.push_back(f.tick);
  }
  return ticks;
}

// The control step holding tick m starts at most one step (0.096) before it.
void ExpectAt(double fired, double m, const char* what) {
  EXPECT_LE(fired, m + 1e-9) << what;
  EXPECT_GT(fired, m - 0.0961) << what;
}

TEST(Sequencer, StepTimesWithRateSwingAndMicroTiming) {
  struct Case {
    const char* what;
    int rate;
    float swing;
    int step;
    int micro;
    double tick;
  };
  const Case cases[] = {
      {"sixteenths", 2, 0.5f, 1, 0, 24.0},       {"swing delays odd steps", 2, 0.75f, 1, 0, 36.0},
      {"even steps stay", 2, 0.75f, 2, 0, 48.0}, {"swing below 0.5 is none", 2, 0.4f, 1, 0, 24.0},
      {"micro early", 2, 0.5f, 1, -11, 13.0},    {"micro late", 2, 0.5f, 2, 11, 59.0},
      {"quarters", 0, 0.5f, 1, 0, 96.0},         {"64ths", 4, 0.5f, 3, 0, 18.0},
      {"swing and micro", 3, 0.75f, 1, -6, 15.0},
  };
  for (const Case& c : cases) {
    EngineTestRig rig;
    rig.Put(0, "probe");
    rig.project->swing = c.swing;
    Track& t = rig.project->track[0][0];
    t.rate = static_cast<uint8_t>(c.rate);
    t.steps[c.step].on = 1;
    t.steps[c.step].micro = static_cast<int8_t>(c.micro);
    const std::vector<double> notes = TicksOf(Play(rig, 0, c.tick + 2.0), kStepNote);
    ASSERT_EQ(notes.size(), 1u) << c.what;
    ExpectAt(notes[0], c.tick, c.what);
  }
}

TEST(Sequencer, AnEarlyFirstStepIsNotPlayedBeforeTheStartButIsOnTheNextPass) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.project->track[0][0].steps[0].on = 1;
  rig.project->track[0][0].steps[0].micro = -11;
  const std::vector<double> notes = TicksOf(Play(rig, 0, 380.0), kStepNote);
  ASSERT_EQ(notes.size(), 1u);
  ExpectAt(notes[0], 384.0 - 11.0, "second pass");
}

TEST(Sequencer, RatchetsRepeatWithinTheStepWithShortGates) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  Step& s = rig.project->track[0][0].steps[0];
  s.on = 1;
  s.ratchet = 4;
  const std::vector<Fired> fired = Play(rig, 0, 24.0);
  const std::vector<double> notes = TicksOf(fired, kStepNote);
  const std::vector<double> offs = TicksOf(fired, kStepNoteOff);
  ASSERT_EQ(notes.size(), 4u);
  ASSERT_EQ(offs.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    ExpectAt(notes[i], 6.0 * i, "ratchet");
    ExpectAt(offs[i], 6.0 * i + 3.6, "gate of min(0.6 x 24 / 4, length)");
  }
  EXPECT_EQ(rig.Probe(0).note_ons, 4);
}

TEST(Sequencer, ProbabilityPassesAboutHalfAndRatchetsPassOrFailTogether) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  Track& t = rig.project->track[0][0];
  t.rate = 4;  // 6 ticks a step
  t.length = 1;
  t.steps[0].on = 1;
  t.steps[0].probability = 50;
  t.steps[0].ratchet = 2;
  rig.project->bpm = 300.0f;  // the same ticks, fewer blocks
  const std::vector<double> notes = TicksOf(Play(rig, 0, 6.0 * 400), kStepNote);
  std::vector<int> per_step(401, 0);
  for (double tick : notes) ++per_step[static_cast<size_t>((tick + 0.25) / 6.0)];
  int passed = 0;
  for (int n : per_step) {
    ASSERT_TRUE(n == 0 || n == 2) << n;
    passed += n == 2;
  }
  EXPECT_GT(passed, 150);
  EXPECT_LT(passed, 250);
  // Probability 0 never plays; 100 always.
  t.steps[0].probability = 0;
  EXPECT_TRUE(TicksOf(Play(rig, 0, rig.engine->tick() + 60.0), kStepNote).empty());
}

// Probability 0% never plays and 100% always does, over enough steps that
// 1% or 99% would show (600 steps: 1% stays silent throughout 0.2% of the
// time).
TEST(Sequencer, ProbabilityZeroNeverPlaysAndHundredAlwaysDoes) {
  for (int probability : {0, 100}) {
    EngineTestRig rig;
    rig.Put(0, "probe");
    Track& t = rig.project->track[0][0];
    t.rate = 4;  // 6 ticks a step
    t.length = 1;
    t.steps[0].on = 1;
    t.steps[0].probability = static_cast<uint8_t>(probability);
    rig.project->bpm = 300.0f;
    const size_t played = TicksOf(Play(rig, 0, 6.0 * 600 - 0.5), kStepNote).size();
    EXPECT_EQ(played, probability == 0 ? 0u : 600u) << "probability " << probability;
  }
}

TEST(Sequencer, AGateReachingPastTheNextStepRetriggersWithoutANoteOffBetween) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  Track& t = rig.project->track[0][0];
  t.steps[0].on = 1;
  t.steps[0].length = 8;  // two steps long
  t.steps[1].on = 1;
  const std::vector<Fired> fired = Play(rig, 0, 60.0);
  const std::vector<double> notes = TicksOf(fired, kStepNote);
  const std::vector<double> offs = TicksOf(fired, kStepNoteOff);
  ASSERT_EQ(notes.size(), 2u);
  ASSERT_EQ(offs.size(), 1u);
  ExpectAt(offs[0], 48.0, "the second step's own gate");
  EXPECT_EQ(rig.Probe(0).note_ons, 2);
}

TEST(Sequencer, SongStartRowIsHeldToTheSongAndRowsLastTheirRepeatsInBars) {
  EngineTestRig rig;
  rig.project->song_mode = 1;
  rig.project->song_length = 3;
  rig.project->song[0].repeats = 4;
  rig.project->song[1].repeats = 0;  // one bar
  rig.project->song[2].repeats = 1;
  rig.project->song[2].pattern[4] = 40;  // held to 15
  rig.project->song[2].pattern[0] = -1;  // a rest
  rig.project->song[2].pattern[1] = 7;
  rig.engine->song_start_row.store(5);
  rig.engine->SetPlaying(true);
  EXPECT_EQ(rig.engine->song_row.load(), 2);
  EXPECT_EQ(rig.engine->voice_pattern[4].load(), 15);
  EXPECT_EQ(rig.engine->voice_pattern[0].load(), -1);
  EXPECT_EQ(rig.engine->current_pattern.load(), 7);  // the first voice not resting
  rig.engine->SetPlaying(false);
  rig.engine->song_start_row.store(0);
  rig.project->bpm = 300.0f;  // 1.92 ticks a block
  rig.engine->SetPlaying(true);
  std::vector<std::pair<int, double>> changes;  // (row, tick)
  int row = 0;
  ASSERT_TRUE(rig.RenderUntil("the song to play seven bars", [&] { return rig.engine->tick() >= 384.0 * 7; },
                              [&](double) {
                                if (rig.engine->song_row.load() != row) {
                                  row = rig.engine->song_row.load();
                                  changes.emplace_back(row, rig.engine->tick());
                                }
                              }));
  ASSERT_GE(changes.size(), 3u);
  EXPECT_EQ(changes[0].first, 1);
  EXPECT_NEAR(changes[0].second, 384.0 * 4, 2.0);  // four bars
  EXPECT_EQ(changes[1].first, 2);
  EXPECT_NEAR(changes[1].second, 384.0 * 5, 2.0);  // one bar
  EXPECT_EQ(changes[2].first, 0);                   // loops
  EXPECT_NEAR(changes[2].second, 384.0 * 6, 2.0);
  EXPECT_DOUBLE_EQ(rig.engine->song_row_tick(), 384.0 * 6);
}

// A shorter length that hides the row playing lets it finish the bar it is
// in; at that bar line the song loops or stops as at its end. Grown back
// before the bar line, the row plays its bars out.
TEST(Sequencer, AHiddenRowEndsAtTheNextBarLineAsTheSongsEnd) {
  struct Case {
    const char* what;
    int length;       // set halfway through the row's second bar
    int grown_back;   // set a little later, before the bar line (0: none)
    bool loop;
    int next_row;     // -1: the transport stops
    double at;        // the tick of that change
  };
  const Case cases[] = {
      {"four rows, looping", 4, 0, true, 0, 384.0 * 2},
      {"four rows, not looping", 4, 0, false, -1, 384.0 * 2},
      {"one row", 1, 0, true, 0, 384.0 * 2},
      {"a length of 0 counts as one row", 0, 0, true, 0, 384.0 * 2},
      {"grown back before the bar line", 4, 5, true, 0, 384.0 * 4},
      {"grown back, not looping", 4, 5, false, -1, 384.0 * 4},
      {"a visible row goes on", 6, 0, true, 5, 384.0 * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineTestRig rig;
    rig.project->song_mode = 1;
    rig.project->song_loop = c.loop ? 1 : 0;
    rig.project->song_length = 6;
    for (int r = 0; r < 6; ++r) {
      rig.project->song[r].repeats = 4;
      for (int8_t& cell : rig.project->song[r].pattern) cell = static_cast<int8_t>(r);
    }
    rig.project->bpm = 300.0f;  // 1.92 ticks a block
    rig.engine->song_start_row.store(4);
    rig.engine->SetPlaying(true);
    int row = 4;
    double at = -1.0;
    while (rig.engine->tick() < 384.0 * 5 && rig.engine->playing.load()) {
      const double t = rig.engine->tick();
      if (t < 384.0 * 1.5 && t + 2.0 >= 384.0 * 1.5) rig.project->song_length = c.length;
      if (c.grown_back > 0 && t < 384.0 * 1.75 && t + 2.0 >= 384.0 * 1.75) {
        rig.project->song_length = c.grown_back;
      }
      rig.Render();
      if (rig.engine->song_row.load() != row) {
        row = rig.engine->song_row.load();
        at = rig.engine->tick();
        break;
      }
      // Until then the row's own patterns play.
      ASSERT_EQ(rig.engine->voice_pattern[0].load(), 4) << rig.engine->tick();
    }
    if (c.next_row < 0) {
      EXPECT_FALSE(rig.engine->playing.load());
      EXPECT_EQ(row, 4);
      at = rig.engine->tick();
    } else {
      EXPECT_TRUE(rig.engine->playing.load());
      EXPECT_EQ(row, c.next_row);
      EXPECT_EQ(rig.engine->voice_pattern[0].load(), c.next_row);
      EXPECT_DOUBLE_EQ(rig.engine->song_row_tick(), c.at);
    }
    EXPECT_NEAR(at, c.at, 2.0);
  }
}

TEST(Sequencer, LiveRecordingWritesTheNearestStepAndSkipsOneAhead) {
  struct Case {
    double offset;  // ticks after step 0
    int index;
    bool skipped;
  };
  for (const Case& c : {Case{10.0, 0, false}, Case{14.0, 1, true}}) {
    EngineTestRig rig;
    rig.Put(0, "probe");
    rig.engine->SetPlaying(true);
    ASSERT_TRUE(rig.RenderUntilTick(24.0 * 4 + c.offset - 0.05));  // step 4 + offset
    rig.engine->live_record.store(true);
    rig.Push(kNoteOn, 0, 67, 127);
    const double before = rig.engine->tick();
    rig.Render();
    const Step& s = rig.project->track[0][0].steps[4 + c.index];
    EXPECT_EQ(s.on, 1) << c.offset;
    EXPECT_EQ(s.note, 67);
    EXPECT_EQ(s.velocity, 127);
    EXPECT_EQ(rig.engine->voices[0].skip_step, c.skipped ? 5 : -1) << before;
    // The recorded step is not played again on top of the live note.
    const int ons = rig.Probe(0).note_ons;
    ASSERT_TRUE(rig.RenderUntilTick(24.0 * 6));
    EXPECT_EQ(rig.Probe(0).note_ons, ons) << c.offset;
  }
}

TEST(Sequencer, MidiNotesOutFollowTheGateAndTheScale) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  Step& s = rig.project->track[0][0].steps[0];
  s.on = 1;
  s.note = 61;  // C#: C major snaps it to C
  s.velocity = 90;
  rig.project->scale[0].scale = 1;
  rig.project->scale[0].snap_notes = 1;
  rig.settings.midi_out_ch[0] = 3;
  Play(rig, 0, 30.0);
  const std::vector<uint32_t> sent = rig.MidiOut();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], MidiOutQueue::Pack(3, 0x92, 60, 90));
  EXPECT_EQ(sent[1], MidiOutQueue::Pack(3, 0x82, 60, 0));
  EXPECT_EQ(rig.Probe(0).last_note, 60);
  EXPECT_EQ(rig.Probe(0).note_offs, 1);
  // Channel 0: nothing sent, the gate still ends the note.
  rig.settings.midi_out_ch[0] = 0;
  Play(rig, 0, 384.0 + 30.0);
  EXPECT_TRUE(rig.MidiOut().empty());
  EXPECT_EQ(rig.Probe(0).note_offs, 2);
}

// A sequenced note leaves on the voice's own output channel, any of the
// sixteen; at "off" (and at a value past the last channel, which would land
// on another channel's status byte) nothing leaves and the note still plays.
TEST(Sequencer, MidiNotesOutLeaveOnEveryChannel) {
  struct Case {
    int voice;
    int channel;      // midi_out_ch of the voice
    int on, off;      // status bytes sent, or 0 for nothing
  };
  const Case cases[] = {
      {0, 1, 0x90, 0x80}, {4, 9, 0x98, 0x88}, {9, 16, 0x9F, 0x8F}, {2, 0, 0, 0}, {6, 17, 0, 0},
  };
  for (const Case& c : cases) {
    EngineTestRig rig;
    rig.Put(c.voice, "probe");
    Step& s = rig.project->track[0][c.voice].steps[0];
    s.on = 1;
    s.note = 64;
    s.velocity = 100;
    rig.settings.midi_out_ch[c.voice] = c.channel;
    Play(rig, c.voice, 30.0);
    const std::vector<uint32_t> sent = rig.MidiOut();
    if (c.on == 0) {
      EXPECT_TRUE(sent.empty()) << "channel " << c.channel;
    } else {
      EXPECT_EQ(sent, (std::vector<uint32_t>{MidiOutQueue::Pack(3, static_cast<uint8_t>(c.on), 64, 100),
                                             MidiOutQueue::Pack(3, static_cast<uint8_t>(c.off), 64, 0)}))
          << "channel " << c.channel;
    }
    EXPECT_EQ(rig.Probe(c.voice).note_ons, 1) << "channel " << c.channel;
    EXPECT_EQ(rig.Probe(c.voice).note_offs, 1) << "channel " << c.channel;
  }
}

TEST(Sequencer, StopEndsSoundingNotesClearsLocksAndAppliesAQueuedPattern) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.settings.midi_out_ch[0] = 1;
  rig.settings.midi_clock_out = 1;
  Step& s = rig.project->track[0][0].steps[0];
  s.on = 1;
  s.length = 64;
  s.locks[2] = 0;
  Play(rig, 0, 5.0);
  ASSERT_EQ(rig.engine->voices[0].locks[2], 0);
  rig.MidiOut();
  rig.Push(kSetPattern, 0, 9);
  rig.Push(kStop);
  rig.Render();
  const std::vector<uint32_t> sent = rig.MidiOut();
  EXPECT_EQ(sent, (std::vector<uint32_t>{MidiOutQueue::Pack(3, 0x80, 60, 0), MidiOutQueue::Pack(1, 0xFC)}));
  EXPECT_EQ(rig.engine->voices[0].locks[2], kLockNone);
  EXPECT_EQ(rig.engine->voices[0].step_note, -1);
  EXPECT_EQ(rig.engine->voices[0].env_stage == kEnvAttack, false);
  EXPECT_EQ(rig.Probe(0).note_offs, 1);
  EXPECT_EQ(rig.engine->current_pattern.load(), 9);
  EXPECT_EQ(rig.engine->queued_pattern.load(), -1);
}

TEST(Sequencer, KitVoicesPlayTheirLanesWithLaneLocksAndNeverTheMainSteps) {
  EngineTestRig rig;
  rig.Put(0, "probe_kit");
  Track& t = rig.project->track[0][0];
  t.steps[0].on = 1;  // ignored on a kit
  t.lanes[2][1].on = 1;
  t.lanes[2][1].velocity = 127;
  t.lanes[2][1].locks[1] = 65534;
  t.lanes[11][1].on = 1;
  rig.project->track[0][0].lanes[0][0].on = 0;
  const std::vector<Fired> fired = Play(rig, 0, 30.0);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].kind, kStepLaneTrigger);
  EXPECT_EQ(fired[0].note, 2);
  EXPECT_EQ(fired[1].note, 11);
  ExpectAt(fired[0].tick, 24.0, "lane step 1");
  const testing::ProbeModule& kit = rig.Probe(0);
  ASSERT_EQ(kit.triggers.size(), 2u);
  EXPECT_EQ(kit.triggers[0], std::make_pair(2, 1.0f));
  EXPECT_EQ(kit.note_ons, 0);
  ASSERT_NE(kit.sub_values, nullptr);
  EXPECT_EQ(kit.sub_values[2 * 12 + 1], 1.0f);  // the lane lock
  EXPECT_EQ(rig.engine->voices[0].lane_locks[2][1], 65534);
}

}  // namespace
}  // namespace fent
