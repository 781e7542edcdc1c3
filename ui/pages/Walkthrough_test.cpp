// A newcomer's sessions, with the buttons alone: choose a module, turn a
// knob, route an LFO to it, program a pattern with a parameter lock, play it,
// save it to a slot, and find it all again after a restart; work the song,
// mixer, effects, marbles, image and scale pages; record a sample from the
// mix and play it on a voice.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "tests/support/StepUntil.h"
#include "ui/pages/ButtonSessionTest.h"

namespace fent {
namespace {

using pagetest::AllShapes;

class WalkthroughTest : public pagetest::ButtonSessionTest {
 protected:
  // MENU opens the SYS page; the slot is chosen on its SLOT row with A and
  // the D-pad, LOAD SLOT below it asks first and A confirms; MENU goes back.
  void LoadSlotFromSysPage(int slot) {
    Tap(kMenu);
    ASSERT_EQ(app().page, kSys);
    ASSERT_TRUE(testing::StepUntil("the focus on the SLOT row", 12,
                                   [&] { return Focused().type == kCtlSysRow && Focused().index == 0; },
                                   [&] { Tap(kUp); }));
    ASSERT_TRUE(testing::StepUntil("slot " + std::to_string(slot + 1) + " chosen on the SLOT row", 2 * kSlotCount,
                                   [&] { return app().current_slot == slot; },
                                   [&] { Hold(kA, app().current_slot < slot ? kRight : kLeft); }));
    Tap(kDown);
    ASSERT_EQ(Focused().index, 1);  // LOAD SLOT
    Tap(kA);
    ASSERT_FALSE(app().confirm_prompt.empty());
    Tap(kA);
    EXPECT_EQ(app().current_slot, slot);
    Tap(kMenu);
    EXPECT_EQ(app().page, kRack);
  }
};

TEST_F(WalkthroughTest, FromAFreshStartToASavedPatternAfterARestart) {
  app().LoadStartupState();
  EXPECT_EQ(app().page, kRack);

  // RACK: A on the first tile opens its voice.
  Tap(kA);
  ASSERT_EQ(app().page, kVoice);
  ASSERT_EQ(app().selected_voice, 0);

  // VOICE: A on the module name opens the module list; choose TESTSYNTH.
  ASSERT_EQ(Focused().type, kCtlModuleChooser);
  Tap(kA);
  ASSERT_TRUE(app().list.open);
  ASSERT_TRUE(testing::StepUntil(
      "the highlight on TESTSYNTH", static_cast<int>(app().list.items.size()),
      [&] { return app().list.items[app().list.selection] == "TESTSYNTH  -  TEST  -  TEST MODULE"; },
      [&] { Tap(kDown); }));
  Tap(kA);
  ASSERT_FALSE(app().list.open);
  EXPECT_EQ(app().message, "V1 IS NOW TESTSYNTH");

  // Down to the knobs, right to TIMBRE, A held with UP five times.
  Tap(kDown);
  ASSERT_EQ(Focused().type, kCtlVoiceKnob);
  for (int i = 0; i < 6 && Focused().index != 2; ++i) Tap(Focused().index < 2 ? kRight : kLeft);
  ASSERT_EQ(Focused().index, 2);
  Hold(kA, kUp, 5);
  const float timbre = f_->project->voice[0].values[2];
  EXPECT_NEAR(timbre, 0.35f, 1e-5f);

  // X routes a free LFO to it (the demo groove may use the first ones).
  Tap(kX);
  int route = -1;
  for (int r = 0; r < kRouteCount; ++r) {
    if (f_->project->voice[0].lfo[r].dest == 2) route = r;
  }
  ASSERT_GE(route, 0);
  EXPECT_EQ(app().message, "LFO " + std::to_string(route + 1) + " -> TIMBRE");

  // SEQ: steps 1 and 5 on, a TIMBRE lock on step 5.
  Tap(kR1);
  ASSERT_EQ(app().page, kSeq);
  ASSERT_EQ(Focused().type, kCtlStep);
  ASSERT_EQ(Focused().index, 0);
  const bool was_on[2] = {f_->project->track[0][0].steps[0].on != 0,
                          f_->project->track[0][0].steps[4].on != 0};
  Tap(kA);
  for (int i = 0; i < 4; ++i) Tap(kRight);
  Tap(kA);
  Tap(kX);
  ASSERT_TRUE(app().lock_page_open);
  for (int i = 0; i < 6 + 2; ++i) Tap(kDown);
  Hold(kA, kRight, 2);
  Tap(kB);
  EXPECT_FALSE(app().lock_page_open);
  const Track& track = f_->project->track[0][0];
  EXPECT_EQ(track.steps[0].on != 0, !was_on[0]);
  EXPECT_EQ(track.steps[4].on != 0, !was_on[1]);
  ASSERT_NE(track.steps[4].locks[2], kLockNone);
  const uint16_t lock = track.steps[4].locks[2];
  EXPECT_NEAR(lock / 65534.0f, timbre + 0.1f, 1e-3f);

  // START plays it: the engine runs the pattern.
  f_->engine->Start(0);
  Tap(kStart);
  std::vector<float> out(2 * 512);
  for (int i = 0; i < 40; ++i) f_->engine->Process(out.data(), 512);
  EXPECT_TRUE(f_->engine->playing.load());
  EXPECT_GE(f_->engine->voice_step[0].load(), 0);

  // SELECT + B saves to the current slot.
  Hold(kSelect, kB);
  EXPECT_EQ(app().message, "SAVED TO SLOT 01");
  Tap(kStart);
  app().SaveShutdownState();

  // A restart finds the session again, from the autosave and from the slot.
  for (int run = 0; run < 2; ++run) {
    f_->Start(dir_);
    app().LoadStartupState();
    if (run == 1) {
      f_->project->track[0][0].steps[4].locks[2] = kLockNone;
      LoadSlotFromSysPage(0);
    }
    SCOPED_TRACE(run == 0 ? "autosave" : "slot");
    EXPECT_STREQ(f_->project->module_id[0], "pg_synth");
    EXPECT_EQ(f_->engine->voices[0].registry_index, pagetest::ShapeIndex(AllShapes().synth));
    EXPECT_NEAR(f_->project->voice[0].values[2], timbre, 1e-4f);
    EXPECT_EQ(f_->project->voice[0].lfo[route].dest, 2);
    const Track& t = f_->project->track[0][0];
    EXPECT_EQ(t.steps[0].on != 0, !was_on[0]);
    EXPECT_EQ(t.steps[4].on != 0, !was_on[1]);
    EXPECT_NEAR(t.steps[4].locks[2], lock, 2);
  }
}

TEST_F(WalkthroughTest, EveryOtherPageIsWorkedWithTheButtonsAndKeptAcrossARestart) {
  app().LoadStartupState();
  ProjectState& p = *f_->project;
  auto page_to = [&](int page) {
    for (int i = 0; i < kPageCount && app().page != page; ++i) Tap(kR1);
    ASSERT_EQ(app().page, page);
  };

  // SONG: the first row's bars up by one, then a row added after it.
  page_to(kSong);
  ASSERT_EQ(Focused().type, kCtlSongRow);
  const int bars = p.song[0].repeats;
  const int rows = p.song_length;
  Hold(kA, kUp);
  EXPECT_EQ(p.song[0].repeats, bars + 1);
  for (int i = 0; i < 14 && Focused().type == kCtlSongRow; ++i) Tap(kRight);
  ASSERT_TRUE(testing::StepUntil("the focus on the song action ADD BELOW", 8,
                                 [&] { return Focused().type == kCtlSongItem && Focused().index == 3; },
                                 [&] { Tap(Focused().index < 3 ? kDown : kUp); }));
  Tap(kA);
  EXPECT_EQ(app().message, "ROW ADDED BELOW ROW 1");
  EXPECT_EQ(p.song_length, rows + 1);

  // MIX: V1's pan left, then X mutes V1.
  page_to(kMix);
  ASSERT_EQ(Focused().type, kCtlMixerCell);
  ASSERT_EQ(Focused().param, 0);
  const float pan = p.mixer[0].pan;
  Hold(kA, kLeft, 2);
  EXPECT_NEAR(p.mixer[0].pan, std::max(pan - 0.1f, 0.0f), 1e-5f);
  const int muted = p.mixer[0].mute;
  Tap(kX);
  EXPECT_NE(p.mixer[0].mute, muted);

  // FX: slot A's first knob up.
  page_to(kFx);
  ASSERT_EQ(Focused().type, kCtlFxChooser);
  Tap(kDown);
  ASSERT_EQ(Focused().type, kCtlFxKnob);
  ASSERT_EQ(Focused().index, 0);
  const int knob = Focused().param;
  const float fx = p.fx[0].params[knob];
  Hold(kA, kUp, 3);
  EXPECT_NE(p.fx[0].params[knob], fx);

  // MARBLES: T RATE up.
  page_to(kMarbles);
  Tap(kRight);
  ASSERT_EQ(Focused().type, kCtlMarblesKnob);
  ASSERT_EQ(Focused().index, 1);
  const float rate = p.marbles[1];
  Hold(kA, kUp, 2);
  EXPECT_NE(p.marbles[1], rate);

  // IMAGE: in an empty folder the picker offers "(NO IMAGE)" and the demo's
  // picture, missing, on its own row; DIRECTION steps.
  page_to(kImage);
  ASSERT_EQ(Focused().type, kCtlImageRow);
  Tap(kA);
  ASSERT_TRUE(app().list.open);
  EXPECT_EQ(app().list.items, (std::vector<std::string>{"(NO IMAGE)", "horizon.png  (MISSING)"}));
  EXPECT_EQ(app().list.selection, 1);
  EXPECT_EQ(app().message, "PUT PNG / JPG FILES IN THE IMAGES FOLDER");
  Tap(kB);
  Tap(kRight);
  Tap(kRight);
  ASSERT_EQ(Focused().index, 2);
  const float direction = p.image[1];
  Tap(kA);
  EXPECT_NE(p.image[1], direction);

  // SCALE (the MOD page is passed over without a plug-in): V1's root up a
  // semitone, then X gives every voice that scale.
  Tap(kR1);
  ASSERT_EQ(app().page, kScale);
  ASSERT_EQ(Focused().type, kCtlScaleRow);
  const int root = (p.scale[0].root + 1) % 12;
  Hold(kA, kRight);
  EXPECT_EQ(p.scale[0].root, root);
  Tap(kX);
  EXPECT_EQ(p.scale[9].root, root);

  // Saved to a slot and found again after a restart.
  Hold(kSelect, kB);
  EXPECT_EQ(app().message, "SAVED TO SLOT 01");
  const ProjectState before = p;
  f_->Start(dir_);
  app().LoadStartupState();
  LoadSlotFromSysPage(0);
  const ProjectState& after = *f_->project;
  EXPECT_EQ(after.song_length, before.song_length);
  EXPECT_EQ(after.song[0].repeats, before.song[0].repeats);
  EXPECT_NEAR(after.mixer[0].pan, before.mixer[0].pan, 1e-4f);
  EXPECT_EQ(after.mixer[0].mute, before.mixer[0].mute);
  EXPECT_NEAR(after.fx[0].params[knob], before.fx[0].params[knob], 1e-4f);
  EXPECT_NEAR(after.marbles[1], before.marbles[1], 1e-4f);
  EXPECT_NEAR(after.image[1], before.image[1], 1e-4f);
  EXPECT_EQ(after.scale[9].root, root);
}

TEST_F(WalkthroughTest, ASampleRecordedFromTheMixIsTrimmedAndPlaysOnItsVoice) {
  app().LoadStartupState();  // the demo: V9 and V10 are sample players
  f_->engine->Start(0);
  std::vector<float> out(2 * 512);
  auto run = [&](int blocks) {
    for (int i = 0; i < blocks; ++i) f_->engine->Process(out.data(), 512);
  };

  // V9's VOICE page opens on its sample name, where A opens the sample list
  // as the footer says.
  app().SelectVoice(8);
  app().SetPage(kVoice);
  ASSERT_TRUE(app().VoiceIsSampler(8));
  ASSERT_EQ(Focused().type, kCtlModuleName);
  ASSERT_EQ(app().HintPairs()[0], (std::pair<std::string, std::string>{"A", "SAMPLE LIST"}));
  Tap(kA);
  ASSERT_TRUE(app().list.open);
  ASSERT_EQ(app().list.items.back(), "* RECORD THE INPUT");
  // Up from "(NO SAMPLE)" wraps to the last row, then one more to the mix.
  ASSERT_TRUE(testing::StepUntil("the highlight on the first row", static_cast<int>(app().list.items.size()),
                                 [&] { return app().list.selection == 0; }, [&] { Tap(kUp); }));
  Tap(kUp);
  Tap(kUp);
  ASSERT_EQ(app().list.items[app().list.selection], "* RECORD THE MIX");
  Tap(kA);
  ASSERT_TRUE(app().recording_open);
  run(20);  // the recording starts the transport
  EXPECT_TRUE(f_->engine->playing.load());
  run(190);  // about two seconds of the demo
  Tap(kStart);  // START in the overlay stops the transport
  run(30);      // a tail of silence, cut from the take
  Tap(kA);
  EXPECT_FALSE(app().recording_open);
  ASSERT_EQ(app().message.rfind("SAVED REC_001.wav (", 0), 0u) << app().message;
  EXPECT_STREQ(f_->project->track_sample[8], "REC_001.wav");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/samples/REC_001.wav"));
  EXPECT_FLOAT_EQ(f_->project->voice[8].values[1], 0.0f);  // WINDOW START
  EXPECT_GT(f_->project->voice[8].values[2], 0.3f);         // WINDOW WIDTH: the whole take

  // Y plays it on the voice: its stem carries sound.
  run(50);
  app().Button(kY, true);
  float peak = 0.0f;
  for (int i = 0; i < 20; ++i) {
    f_->engine->Process(out.data(), 192);
    for (int k = 0; k < 192; ++k) peak = std::max(peak, std::fabs(f_->engine->stem_left(8)[k]));
  }
  app().Button(kY, false);
  EXPECT_GT(peak, 0.01f);
}

}  // namespace
}  // namespace fent
