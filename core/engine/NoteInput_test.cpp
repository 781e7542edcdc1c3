/*
 * Tests the engine's note and MIDI input through EngineTestRig, using probe modules that count
 * note-ons and note-offs and record the last pitch, note and kit triggers. Some tests call NoteOn,
 * NoteOff, HandleChannelMessage or HandleMidi directly. Others push events and render a block, so
 * HandleEvent applies them at block start. Checks read voice state, project values and transport
 * counters afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;
using testing::ProbeModule;

class NoteInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rig.Put(0, "probe");
    // The probe has four module knobs and the common voice parameters follow them, so glide sits
    // at 4 + kCommonGlide.
    glide_index = 4 + kCommonGlide;
  }
  ProbeModule& probe() { return rig.Probe(0); }
  VoiceState& voice() { return rig.engine->voices[0]; }
  EngineTestRig rig;
  int glide_index = 0;
};

TEST_F(NoteInputTest, LegatoWithGlideSlidesToTheSecondNoteAndBackWithoutRetriggering) {
  // 0.5 is above the glide threshold, so the second held note is legato.
  rig.project->voice[0].values[glide_index] = 0.5f;
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.engine->NoteOn(0, 67, false, 1.0f);
  // The legato note changes only the target, so the module sees a single attack.
  EXPECT_EQ(probe().note_ons, 1);
  EXPECT_EQ(voice().target_pitch, 67.0f);
  rig.Render();
  EXPECT_GT(probe().last_pitch, 60.0f);
  EXPECT_LT(probe().last_pitch, 67.0f);  // still sliding
  rig.engine->NoteOff(0, 67, false);
  EXPECT_EQ(voice().target_pitch, 60.0f);
  // Releasing the top note goes back to 60 without a release, and the gate stays open.
  EXPECT_EQ(probe().note_offs, 0);
  EXPECT_TRUE(voice().gate);
  rig.engine->NoteOff(0, 60, false);
  EXPECT_EQ(probe().note_offs, 1);
  EXPECT_FALSE(voice().gate);
}

TEST_F(NoteInputTest, WithoutGlideASecondNoteRetriggersAndReleasingItJumpsBack) {
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.engine->NoteOn(0, 67, false, 1.0f);
  // With glide at 0, each played note is a new attack.
  EXPECT_EQ(probe().note_ons, 2);
  rig.Render();
  EXPECT_EQ(probe().last_pitch, 67.0f);
  rig.engine->NoteOff(0, 67, false);
  rig.Render();
  EXPECT_EQ(probe().last_pitch, 60.0f);
  EXPECT_EQ(probe().note_ons, 2);  // no new attack
  EXPECT_EQ(probe().note_offs, 0);
}

TEST_F(NoteInputTest, SequencerNotesAlwaysRetriggerAndReplaceTheHeldStack) {
  rig.project->voice[0].values[glide_index] = 0.5f;
  rig.engine->NoteOn(0, 60, false, 1.0f);
  // The sequencer note replaces the stack, so releasing 64 leaves nothing held and the voice
  // releases.
  rig.engine->NoteOn(0, 64, true, 1.0f);
  EXPECT_EQ(probe().note_ons, 2);
  EXPECT_EQ(voice().held_count, 1);
  rig.engine->NoteOff(0, 64, false);
  EXPECT_EQ(probe().note_offs, 1);
}

TEST_F(NoteInputTest, NotesBeyondEightHeldStillPlay) {
  for (int n = 0; n < 10; ++n) rig.engine->NoteOn(0, 60 + n, false, 1.0f);
  // Only 60..67 are stacked, yet 68 and 69 still sound. Releasing 69 removes nothing, and the top
  // of the stack, 67, becomes the target.
  EXPECT_EQ(voice().held_count, 8);
  EXPECT_EQ(probe().last_note, 69);
  rig.engine->NoteOff(0, 69, false);  // not stacked: back to the top note
  EXPECT_EQ(voice().target_pitch, 67.0f);
  EXPECT_EQ(probe().note_offs, 0);
}

TEST_F(NoteInputTest, PlayedNotesSnapToTheVoicesScale) {
  rig.project->scale[0].scale = 1;  // MAJOR
  rig.project->scale[0].root = 2;   // D major: C is outside, B and C# both in
  rig.project->scale[0].snap_notes = 1;
  rig.engine->NoteOn(0, 60, false, 1.0f);
  // D major holds D E F# G A B C#. C (60) lies between B (59) and C# (61), and the tie goes to 59.
  EXPECT_EQ(probe().last_note, 59);  // a tie goes down
  EXPECT_EQ(voice().target_pitch, 59.0f);
  // Releasing a later note returns to the held one snapped again: 60 is
  // held as played and sounds as 59.
  rig.engine->NoteOn(0, 64, false, 1.0f);
  // E (64) is in D major, so it is unchanged.
  EXPECT_EQ(voice().target_pitch, 64.0f);
  rig.engine->NoteOff(0, 64, false);
  EXPECT_EQ(voice().target_pitch, 59.0f);
  // With snapping off the same release goes back to the note as played.
  rig.project->scale[0].snap_notes = 0;
  rig.engine->NoteOn(0, 64, false, 1.0f);
  rig.engine->NoteOff(0, 64, false);
  EXPECT_EQ(voice().target_pitch, 60.0f);
}

TEST_F(NoteInputTest, KitNotesStrikeLanes) {
  rig.Put(1, "probe_kit");
  ProbeModule& kit = rig.Probe(1);
  struct Case {
    int note;
    int lane;  // -1: nothing
  };
  // 130 and 139 address lanes 2 and 11 directly, and 37 maps to lane 1 through the kit's own
  // mapping. 60 maps to no lane, and lane 13 lies past the kit's lanes.
  for (const Case& c : {Case{130, 2}, Case{37, 1}, Case{60, -1}, Case{128 + 11, 11},
                        Case{128 + 13, -1}}) {
    kit.triggers.clear();
    rig.engine->NoteOn(1, c.note, false, 0.5f);
    if (c.lane < 0) {
      EXPECT_TRUE(kit.triggers.empty()) << c.note;
    } else {
      ASSERT_EQ(kit.triggers.size(), 1u) << c.note;
      EXPECT_EQ(kit.triggers[0].first, c.lane);
      EXPECT_EQ(rig.engine->voices[1].lane_lamps[c.lane], 1.0f);
    }
  }
  // Kits trigger lanes and never call the module's NoteOn.
  EXPECT_EQ(kit.note_ons, 0);
  EXPECT_EQ(rig.engine->voices[1].held_count, 0);  // kits never stack notes
  // Snapping is on with another scale, yet 37 still strikes lane 1 unchanged.
  rig.project->scale[1].snap_notes = 1;  // kits are never snapped
  rig.project->scale[1].scale = 19;
  kit.triggers.clear();
  rig.engine->NoteOn(1, 37, false, 0.5f);
  ASSERT_EQ(kit.triggers.size(), 1u);
  EXPECT_EQ(kit.triggers[0].first, 1);
}

TEST_F(NoteInputTest, ControlChanges) {
  struct Case {
    int cc;
    int knob;  // -1: none of the knobs changes
  };
  // The probe has 4 knobs, so a voice of 11: CC 16..26 reach knobs 0..10.
  const Case cases[] = {{16, 0}, {20, 4}, {26, 10}, {27, -1}, {30, -1}, {102, -1}, {45, -1}};
  for (const Case& c : cases) {
    float before[kVoiceParamSlots];
    for (int i = 0; i < kVoiceParamSlots; ++i) {
      rig.project->voice[0].values[i] = 0.25f;
      before[i] = 0.25f;
    }
    // Value 127 scales to exactly 1.0, so the knob that changes reads 1.
    rig.engine->HandleChannelMessage(0, 0xB0, static_cast<uint8_t>(c.cc), 127);
    for (int i = 0; i < kVoiceParamSlots; ++i) {
      EXPECT_EQ(rig.project->voice[0].values[i], i == c.knob ? 1.0f : before[i])
          << "CC " << c.cc << " knob " << i;
    }
  }
  rig.engine->HandleChannelMessage(0, 0xB0, 1, 127);
  EXPECT_EQ(rig.project->voice[0].lfo[0].depth, 1.0f);
  rig.engine->HandleChannelMessage(0, 0xB0, 7, 0);
  EXPECT_EQ(rig.project->mixer[0].level, 0.0f);
  rig.engine->HandleChannelMessage(0, 0xB0, 10, 127);
  EXPECT_EQ(rig.project->mixer[0].pan, 1.0f);
  rig.engine->NoteOn(0, 60, false, 1.0f);
  // CC 123 releases the voice that was just played.
  rig.engine->HandleChannelMessage(0, 0xB0, 123, 0);
  EXPECT_FALSE(voice().gate);
  EXPECT_EQ(probe().note_offs, 1);
}

TEST_F(NoteInputTest, KnobControlChangesReachHighKnobsOfBigModules) {
  rig.Put(2, "probe18");  // 18 + 7 = 25 knobs
  struct Case {
    int cc;
    int knob;
  };
  // CC 31 reaches knob 15, and CC 102 and 109 reach knobs 16 and 23. CC 110 is past the mapped
  // range.
  for (const Case& c : {Case{31, 15}, Case{102, 16}, Case{109, 23}, Case{110, -1}}) {
    for (float& x : rig.project->voice[2].values) x = 0.25f;
    rig.engine->HandleChannelMessage(2, 0xB0, static_cast<uint8_t>(c.cc), 127);
    for (int i = 0; i < kVoiceParamSlots; ++i) {
      EXPECT_EQ(rig.project->voice[2].values[i], i == c.knob ? 1.0f : 0.25f) << c.cc << " " << i;
    }
  }
}

TEST_F(NoteInputTest, PitchBend) {
  struct Case {
    int d1, d2;
    float bend;
  };
  // 0 | 64 << 7 = 8192 gives 0. 16383 gives 8191/4096. 0 gives -8192/4096 = -2.
  for (const Case& c : {Case{0, 64, 0.0f}, Case{127, 127, 1.999755859f}, Case{0, 0, -2.0f}}) {
    rig.engine->HandleChannelMessage(0, 0xE0, static_cast<uint8_t>(c.d1), static_cast<uint8_t>(c.d2));
    EXPECT_FLOAT_EQ(voice().bend, c.bend);
  }
  rig.engine->HandleChannelMessage(0, 0xE0, 0, 80);
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.Render();
  // 80 << 7 = 10240, and 10240 - 8192 = 2048 gives a bend of 0.5, added to the played pitch.
  EXPECT_FLOAT_EQ(probe().last_pitch, 60.0f + (80 * 128 - 8192) / 4096.0f);
}

TEST_F(NoteInputTest, MidiChannelsRouteToListeningVoicesElseTheSelectedOne) {
  rig.Put(1, "probe");
  rig.Put(2, "probe");
  rig.Put(3, "probe");
  struct Case {
    int in_ch[4];
    int keys_to_selected;
    int channel;
    bool played[4];
  };
  // A listen setting of 0 matches none of the channels 1..16.
  const Case cases[] = {
      {{5, 17, 6, 0}, 1, 5, {true, true, false, false}},   // its channel and "all"
      {{5, 0, 6, 0}, 1, 6, {false, false, true, false}},
      {{5, 0, 6, 0}, 1, 9, {false, false, false, true}},   // nobody: the selected voice
      {{5, 0, 6, 0}, 0, 9, {false, false, false, false}},  // nobody, keys off: dropped
  };
  for (const Case& c : cases) {
    for (int v = 0; v < 4; ++v) {
      rig.settings.midi_in_ch[v] = c.in_ch[v];
      rig.Probe(v).note_ons = 0;
    }
    rig.settings.midi_keys_to_selected = c.keys_to_selected;
    rig.engine->selected_voice.store(3);
    rig.Push(kMidiMessage, 0, 0x90 + c.channel - 1, 62, 100);
    rig.Render();
    for (int v = 0; v < 4; ++v) {
      EXPECT_EQ(rig.Probe(v).note_ons, c.played[v] ? 1 : 0) << "channel " << c.channel << " V" << v + 1;
    }
    EXPECT_EQ(rig.engine->midi_lamp.load(), 5);  // 6, less one for the block
  }
}

TEST_F(NoteInputTest, NoteOnWithVelocityZeroIsANoteOffAndStrayBytesAreHarmless) {
  rig.settings.midi_in_ch[0] = 1;
  // Status 0x90 is channel 1, which voice 0 listens to.
  rig.engine->HandleMidi(0x90, 60, 100);
  EXPECT_TRUE(voice().gate);
  rig.engine->HandleMidi(0x90, 60, 0);
  EXPECT_FALSE(voice().gate);
  // A data byte with its top bit set is read as 7 bits, never as a kit lane.
  rig.engine->HandleMidi(0x90, 200, 100);
  // 200 masks to 72, so it is a key, not lane 200 - 128.
  EXPECT_EQ(probe().last_note, 200 & 0x7F);
  // Data bytes where a status belongs, poly pressure, system bytes: nothing.
  const int ons = probe().note_ons;
  // 0x45, poly pressure and 0xF2 all reach HandleChannelMessage with a type it does not handle.
  rig.engine->HandleMidi(0x45, 60, 100);
  rig.engine->HandleMidi(0xA0, 60, 100);
  rig.engine->HandleMidi(0xF2, 60, 100);
  // With clock input off, the real-time byte returns before clock following, so external_clock
  // stays false.
  rig.engine->HandleMidi(0xF8, 0, 0);  // clock-in is off
  EXPECT_EQ(probe().note_ons, ons);
  EXPECT_FALSE(rig.engine->external_clock.load());
}

TEST_F(NoteInputTest, EventsOutsideTheVoicesOrPatternsAreIgnored) {
  // Voices 10 and 255 fail the voice check, and kind 99 falls to the default case.
  rig.Push(kNoteOn, 10, 60, 100);
  rig.Push(kNoteOn, 255, 60, 100);
  rig.Push(kNoteOff, 12, 60);
  // Patterns 16 and 200 are at or past kPatternCount and are dropped. Pattern 15 is accepted.
  rig.Push(kSetPattern, 0, 16);
  rig.Push(kSetPattern, 0, 200);
  rig.Push(99);
  rig.Render();
  EXPECT_EQ(rig.engine->current_pattern.load(), 0);
  // While stopped, nothing is ever queued, so queued_pattern keeps its -1.
  EXPECT_EQ(rig.engine->queued_pattern.load(), -1);
  rig.Push(kSetPattern, 0, 15);
  rig.Render();
  EXPECT_EQ(rig.engine->current_pattern.load(), 15);
}

TEST_F(NoteInputTest, TransportEvents) {
  rig.Push(kTogglePlay);
  rig.Render(10);
  EXPECT_TRUE(rig.engine->playing.load());
  rig.Push(kStop);
  rig.Render();
  const double held = rig.engine->tick();
  rig.Push(kContinue);  // from the held position, nothing reset
  rig.Render();
  EXPECT_TRUE(rig.engine->playing.load());
  // Both checks here rely on one rendered block moving the tick on by 0.768 at the rig's tempo.
  EXPECT_NEAR(rig.engine->tick(), held + 0.768, 1e-9);
  rig.Push(kTogglePlay);
  rig.Render();
  EXPECT_FALSE(rig.engine->playing.load());
  rig.Push(kPlay);
  rig.Render();
  // After a start, the single block leaves the tick at 0.768, so counting began from 0.
  EXPECT_NEAR(rig.engine->tick(), 0.768, 1e-9);  // a start begins at the top
}

TEST_F(NoteInputTest, MidiStartWhilePlayingRestartsTheSongFromItsStartRow) {
  rig.settings.midi_clock_in = 1;
  rig.project->song_mode = 1;
  rig.project->song_length = 4;
  rig.engine->song_start_row.store(2);
  rig.engine->SetPlaying(true);
  // The song is moved past the start row, so the MIDI start must bring it back to row 2.
  rig.engine->GoToSongStep(3);
  rig.Render(30);
  rig.Push(kMidiMessage, 0, 0xFA);
  rig.Render();
  EXPECT_TRUE(rig.engine->playing.load());
  EXPECT_EQ(rig.engine->song_row.load(), 2);
  EXPECT_LT(rig.engine->tick(), 1.0);
  // 0xFC stops the transport and 0xFB continues it.
  rig.Push(kMidiMessage, 0, 0xFC);
  rig.Render();
  EXPECT_FALSE(rig.engine->playing.load());
  rig.Push(kMidiMessage, 0, 0xFB);
  rig.Render();
  EXPECT_TRUE(rig.engine->playing.load());
}

// After a MIDI stop, CONTINUE goes on from where the transport stood and
// START begins at the top, and the clocks that follow move it on from there.
TEST_F(NoteInputTest, MidiContinueResumesWhereItStoppedAndStartFromTheTop) {
  struct Case {
    uint8_t status;
    bool from_held;
  };
  for (const Case c : {Case{0xFB, true}, Case{0xFA, false}}) {
    // A fresh rig per case keeps transport state from carrying over between START and CONTINUE.
    EngineTestRig r;
    r.settings.midi_clock_in = 1;
    r.Push(kMidiMessage, 0, 0xFA);
    // MIDI clock runs at 24 pulses per beat, so 48 pulses are two beats.
    for (int clock = 0; clock < 48; ++clock) {  // two beats
      r.Push(kMidiMessage, 0, 0xF8);
      r.Render(2);
    }
    r.Push(kMidiMessage, 0, 0xFC);
    r.Render();
    ASSERT_FALSE(r.engine->playing.load());
    const double held = r.engine->tick();
    // Makes sure the clocks really moved the transport, so the START and CONTINUE checks can tell
    // the two apart.
    ASSERT_GT(held, 150.0);
    r.Push(kMidiMessage, 0, c.status);
    r.Render();
    EXPECT_TRUE(r.engine->playing.load()) << std::hex << int{c.status};
    const double resumed = r.engine->tick();
    if (c.from_held) {
      EXPECT_NEAR(resumed, held, 4.0) << "CONTINUE goes on from the held position";
    } else {
      EXPECT_LT(resumed, 4.0) << "START begins at the top";
    }
    for (int clock = 0; clock < 6; ++clock) {
      r.Push(kMidiMessage, 0, 0xF8);
      r.Render(2);
    }
    // Six more pulses, a quarter of a beat, must move the tick on, within these bounds.
    EXPECT_GT(r.engine->tick(), resumed + 12.0) << "the clocks move the transport on";
    EXPECT_LT(r.engine->tick(), resumed + 36.0);
  }
}

TEST_F(NoteInputTest, AllNotesOffReleasesEveryVoice) {
  rig.Put(5, "probe");
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.engine->NoteOn(5, 62, false, 1.0f);
  // kAllNotesOff releases each voice, including ones whose note is still held.
  rig.Push(kAllNotesOff);
  rig.Render();
  EXPECT_FALSE(rig.engine->voices[0].gate);
  EXPECT_FALSE(rig.engine->voices[5].gate);
  EXPECT_EQ(rig.Probe(0).note_offs, 1);
  EXPECT_EQ(rig.Probe(5).note_offs, 1);
}

}  // namespace
}  // namespace fent
