#include <gtest/gtest.h>

#include <string>

#include "core/project/SharedValue.h"
#include "ui/app/AppTestFixture.h"
#include "ui/app/ButtonId.h"
#include "core/text/NameText.h"

namespace fent {
namespace {

class AppInputTest : public ::testing::Test, public AppFixture {
 protected:
  // A row of n controls 30 units apart.
  void Row(int n, int type = kCtlMixerCell, int index = 0, int param = 4) {
    layout.clear();
    for (int i = 0; i < n; ++i) layout.push_back(Make(type, index, param, 10.0f + 30.0f * i, 100));
  }
  int Focus() { return app->focus[app->page]; }
};

TEST_F(AppInputTest, HeldDirectionRepeatsAfterADelayThenEveryPeriod) {
  Row(20);
  Press(kRight);
  EXPECT_EQ(Focus(), 1);
  // (frame time, focus after it): first repeat after 0.32 + 0.085 s, then one
  // every 0.085 s; a long frame gives several.
  const struct { float dt; int focus; } script[] = {
      {0.40f, 1}, {0.01f, 2}, {0.07f, 2}, {0.02f, 3}, {0.17f, 5},
  };
  for (const auto& s : script) {
    app->Update(s.dt);
    EXPECT_EQ(Focus(), s.focus) << "after " << app->running_time << " s";
  }
  Release(kRight);
  app->Update(1.0f);
  EXPECT_EQ(Focus(), 5);
}

TEST_F(AppInputTest, WithAHeldTheDPadAdjustsAndRepeatsFaster) {
  Row(3);
  SharedStore(project->mixer[0].level, 0.5f);
  Press(kA);
  Press(kRight);  // coarse +0.05
  EXPECT_EQ(Focus(), 0);
  app->Update(0.36f);  // not yet: 0.32 + 0.045
  EXPECT_NEAR(project->mixer[0].level, 0.55f, 1e-5);
  app->Update(0.01f);
  app->Update(0.05f);
  EXPECT_NEAR(project->mixer[0].level, 0.65f, 1e-5);
  Release(kRight);
  Press(kUp);  // fine +0.01
  Release(kUp);
  EXPECT_NEAR(project->mixer[0].level, 0.66f, 1e-5);
  Release(kA);  // the adjustment used A: its release activates nothing
  EXPECT_FALSE(app->held[kA]);
}

TEST_F(AppInputTest, ARelaseAfterAdjustingDoesNotAlsoClick) {
  layout = {Make(kCtlMixerCell, 0, 5, 10, 10)};  // mute cell: A flips, A+RIGHT sets
  Press(kA);
  Press(kRight);
  Release(kRight);
  Release(kA);
  EXPECT_EQ(project->mixer[0].mute, 1);
  Tap(kA);  // a plain A press and release clicks
  EXPECT_EQ(project->mixer[0].mute, 0);
}

TEST_F(AppInputTest, SelectAloneTogglesHelpAndCombinationsDoNot) {
  Tap(kSelect);
  EXPECT_TRUE(app->help_open);
  Tap(kSelect);
  EXPECT_FALSE(app->help_open);

  Press(kSelect);
  Tap(kUp);
  Release(kSelect);
  EXPECT_FALSE(app->help_open);
  EXPECT_FLOAT_EQ(project->bpm, 121.0f);
}

TEST_F(AppInputTest, SelectTempoCombinationsStayInRange) {
  const struct { float from; int button; float want; } cases[] = {
      {300.0f, kUp, 300.0f}, {30.0f, kDown, 30.0f}, {120.0f, kDown, 119.0f}, {299.5f, kUp, 300.0f},
  };
  for (const auto& c : cases) {
    SharedStore(project->bpm, c.from);
    Press(kSelect);
    Tap(c.button);
    Release(kSelect);
    EXPECT_FLOAT_EQ(project->bpm, c.want) << c.from;
  }
}

TEST_F(AppInputTest, SelectCombinationsForLiveRecordingPanicAndVoices) {
  Press(kSelect);
  Tap(kA);
  EXPECT_TRUE(engine->live_record.load());
  EXPECT_EQ(app->message, "LIVE REC ARMED");
  Tap(kY);
  EXPECT_EQ(Count(kAllNotesOff), 1);
  EXPECT_EQ(app->message, "ALL NOTES OFF");
  Tap(kL1);
  EXPECT_EQ(app->selected_voice, 9);
  Tap(kR1);
  EXPECT_EQ(app->selected_voice, 0);
  Tap(kA);
  EXPECT_FALSE(engine->live_record.load());
  EXPECT_EQ(app->message, "LIVE REC OFF");
  Release(kSelect);
  EXPECT_FALSE(app->help_open);
}

TEST_F(AppInputTest, SelectYOnASeqStepClearsItsLocks) {
  app->SetPage(kSeq);
  layout = {Make(kCtlStep, 2, 3, 10, 10)};
  app->step_page = 1;
  Step& step = project->track[0][2].steps[19];
  for (uint16_t& lock : step.locks) lock = 1000;
  Press(kSelect);
  Tap(kY);
  Release(kSelect);
  for (uint16_t lock : step.locks) EXPECT_EQ(lock, kLockNone);
  EXPECT_EQ(app->message, "STEP LOCKS CLEARED");
  EXPECT_EQ(Count(kAllNotesOff), 0);
}

TEST_F(AppInputTest, ConfirmDialogTakesAAndBWithTheSwapApplied) {
  int runs = 0;
  layout = {Make(kCtlMixerCell, 0, 5, 10, 10)};
  app->Confirm("SURE?", [&] { ++runs; });
  Tap(kA);  // confirms; its release does not also click the mute cell
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(app->confirm_prompt.empty());
  EXPECT_EQ(project->mixer[0].mute, 0);

  settings.swap_ab = 1;
  app->Confirm("SURE?", [&] { ++runs; });
  Tap(kA);  // physical A is B now: cancels
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(app->confirm_prompt.empty());
  app->Confirm("SURE?", [&] { ++runs; });
  Tap(kB);
  EXPECT_EQ(runs, 2);
}

// While a question stands only A alone and B alone answer it: a SELECT
// combination (live record, save, tempo, help and the rest) answers nothing
// and opens nothing, and the question still takes A or B after it.
TEST_F(AppInputTest, ASelectCombinationNeitherAnswersNorOpensWhileAQuestionStands) {
  app->SetPage(kSys);
  layout = {Make(kCtlSysRow, 3, 0, 10, 10)};  // NEW PROJECT
  const std::string question = "START A NEW EMPTY PROJECT?";
  const auto ask = [&] {
    app->help_open = false;
    app->confirm_prompt.clear();
    CopyText(project->name, "MINE");
    Tap(kA);
    ASSERT_EQ(app->confirm_prompt, question);
  };
  for (const int button : {kA, kB, kUp, kDown, kX, kY, kL1, kR1, kL2, kR2, kStart, kMenu}) {
    SCOPED_TRACE(std::string("SELECT+") + ButtonLabel(button));
    ask();
    Press(kSelect);
    Tap(button);
    Release(kSelect);
    EXPECT_EQ(app->confirm_prompt, question);
    EXPECT_STREQ(project->name, "MINE");
    EXPECT_FALSE(app->help_open);
    EXPECT_FALSE(engine->live_record.load());
    EXPECT_FLOAT_EQ(project->bpm, 120.0f);
    EXPECT_EQ(app->selected_voice, 0);
    EXPECT_TRUE(app->SlotIsEmpty(app->current_slot)) << "nothing saved";
    EXPECT_EQ(Count(kAllNotesOff), 0);
    EXPECT_EQ(app->page, kSys);
    Tap(kB);  // B alone still answers
    EXPECT_TRUE(app->confirm_prompt.empty());
    EXPECT_STREQ(project->name, "MINE");
    EXPECT_FALSE(app->help_open);
  }
  // SELECT alone opens no help over the question; A alone then answers it,
  // and nothing opens after.
  ask();
  Tap(kSelect);
  EXPECT_FALSE(app->help_open);
  EXPECT_EQ(app->confirm_prompt, question);
  Tap(kA);
  EXPECT_TRUE(app->confirm_prompt.empty());
  EXPECT_STREQ(project->name, "UNTITLED");
  EXPECT_FALSE(app->help_open);
}

// The save combination asks before it saves over another project's slot;
// A or B pressed while SELECT is still held is the combination again, not
// an answer.
TEST_F(AppInputTest, TheSaveCombinationsQuestionIsNotAnsweredWhileSelectIsHeld) {
  ASSERT_TRUE(CreateDirectories(dir + "/projects"));
  const std::string theirs = "FENTROLA 1\nname THEIRS\nend\n";
  ASSERT_TRUE(WriteFileAtomic(app->SlotPath(0), theirs));
  CopyText(project->name, "MINE");
  Press(kSelect);
  Tap(kB);
  ASSERT_EQ(app->confirm_prompt, "SLOT 01 HOLDS THEIRS - SAVE OVER IT?");
  Tap(kA);
  Tap(kB);
  Release(kSelect);
  EXPECT_EQ(app->confirm_prompt, "SLOT 01 HOLDS THEIRS - SAVE OVER IT?");
  EXPECT_EQ(Read(app->SlotPath(0)), theirs);
  EXPECT_FALSE(engine->live_record.load());
  EXPECT_FALSE(app->help_open);
  Tap(kA);
  EXPECT_TRUE(app->confirm_prompt.empty());
  EXPECT_NE(Read(app->SlotPath(0)).find("\nname MINE\n"), std::string::npos);
  EXPECT_FALSE(app->help_open);
}

TEST_F(AppInputTest, TurningTheSwapOnWhileAIsHeldLeavesNoButtonStuck) {
  layout = {Make(kCtlSysRow, 30, 0, 10, 10), Make(kCtlSysRow, 31, 0, 10, 40)};
  app->page = kSys;
  Press(kA);
  Tap(kRight);  // A+RIGHT on the A/B row: swap on while A is held
  ASSERT_EQ(settings.swap_ab, 1);
  Release(kA);  // goes to the logical A that was pressed
  EXPECT_FALSE(app->held[kA]);
  EXPECT_FALSE(app->held[kB]);
  Tap(kDown);  // moves instead of adjusting
  EXPECT_EQ(Focus(), 1);
  EXPECT_EQ(settings.swap_ab, 1);
}

TEST_F(AppInputTest, PreviewNoteEndsOnYReleaseEvenUnderTheRecordingScreen) {
  layout = {Make(kCtlRackTile, 3, 0, 10, 10)};
  Press(kY);
  ASSERT_EQ(Count(kNoteOn), 1);
  EXPECT_EQ(events.back().voice, 3);
  EXPECT_EQ(events.back().a, 60);
  EXPECT_EQ(events.back().b, 110);
  app->recording_open = true;  // the recording screen opened meanwhile
  Release(kY);
  EXPECT_EQ(Count(kNoteOff), 1);
  EXPECT_EQ(events.back().voice, 3);
  EXPECT_FALSE(app->preview_held);
}

TEST_F(AppInputTest, PageChangeEndsThePreviewNote) {
  layout = {Make(kCtlRackTile, 1, 0, 10, 10)};
  Press(kY);
  app->SetPage(kSys);
  EXPECT_EQ(Count(kNoteOff), 1);
  Release(kY);
  EXPECT_EQ(Count(kNoteOff), 1);
}

TEST_F(AppInputTest, ShoulderButtonsStepPagesAndSkipModWithoutAPlugin) {
  const struct { int from, button, want; } cases[] = {
      {kRack, kR1, kVoice}, {kRack, kL1, kSys}, {kSys, kR1, kRack},
      {kImage, kR1, kScale}, {kScale, kL1, kImage},
  };
  for (const auto& c : cases) {
    app->SetPage(c.from);
    Tap(c.button);
    EXPECT_EQ(app->page, c.want) << c.from;
  }
  Tap(kMenu);
  EXPECT_EQ(app->page, kSys);
  Tap(kMenu);
  EXPECT_EQ(app->page, kRack);
}

TEST_F(AppInputTest, TriggersStepVoicesPassingLinkedOnes) {
  engine->owner[8] = 7;
  engine->owner[9] = 7;
  Tap(kL2);
  EXPECT_EQ(app->selected_voice, 7);
  Tap(kR2);
  EXPECT_EQ(app->selected_voice, 0);
  engine->owner[8] = engine->owner[9] = -1;
  app->SelectVoice(-1);
  EXPECT_EQ(app->selected_voice, 9);
  app->SelectVoice(10);
  EXPECT_EQ(app->selected_voice, 0);
  EXPECT_EQ(engine->selected_voice.load(), 0);
}

TEST_F(AppInputTest, StartTogglesTheTransport) {
  Tap(kStart);
  EXPECT_EQ(Count(kTogglePlay), 1);
  EXPECT_EQ(engine->song_start_row.load(), 0);
}

TEST_F(AppInputTest, StickDeadZoneAndScaling) {
  const struct { float x, want; } cases[] = {
      {0.07f, 0.0f}, {1.0f, 1.0f}, {-0.54f, -0.5f}, {-1.0f, -1.0f}, {0.08f, 0.0f},
  };
  for (const auto& c : cases) {
    app->StickAxis(1, c.x);
    EXPECT_NEAR(engine->stick[1].load(), c.want, 1e-5) << c.x;
  }
  settings.joystick_mod = 0;
  app->StickAxis(0, 0.9f);
  EXPECT_EQ(engine->stick[0].load(), 0.0f);
  EXPECT_TRUE(app->stick_moved);
  app->StickAxis(7, 0.9f);  // no such axis: ignored
}

TEST_F(AppInputTest, SeqStepsPageAtTheEdgesOfLongTracks) {
  app->SetPage(kSeq);
  SharedStore(project->track[0][0].length, static_cast<uint8_t>(32));
  layout.clear();
  for (int c = 0; c < 16; ++c) layout.push_back(Make(kCtlStep, 0, c, 10.0f + 30.0f * c, 100));
  app->RebuildControls();
  app->focus[kSeq] = 15;
  Tap(kRight);
  EXPECT_EQ(app->step_page, 1);
  EXPECT_EQ(Focus(), 0);
  app->focus[kSeq] = 15;
  Tap(kRight);  // no third page
  EXPECT_EQ(app->step_page, 1);
  EXPECT_EQ(Focus(), 15);
  app->focus[kSeq] = 0;
  Tap(kLeft);
  EXPECT_EQ(app->step_page, 0);
  EXPECT_EQ(Focus(), 15);
}

TEST_F(AppInputTest, FocusIsClampedToAShrunkenList) {
  Row(3);
  app->RebuildControls();
  app->focus[kRack] = 9;
  Control* c = app->SelectedControl();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Focus(), 2);
  layout.clear();
  app->RebuildControls();
  EXPECT_EQ(app->SelectedControl(), nullptr);
  Tap(kRight);  // nothing to move to, nothing breaks
}

TEST_F(AppInputTest, XOnAKnobAssignsTheFirstFreeRouteAndReportsWhenAllAreUsed) {
  PutModule(0, TestModuleIndex(false));
  app->page = kVoice;
  layout = {Make(kCtlVoiceKnob, 3, 0, 10, 10), Make(kCtlLfoCell, 1, 3, 10, 60)};
  LfoRoute* routes = project->voice[0].lfo;
  routes[0].dest = 2;
  routes[0].depth = 0.5f;
  Tap(kX);
  EXPECT_EQ(routes[1].dest, 3);
  EXPECT_FLOAT_EQ(routes[1].depth, 0.3f);
  EXPECT_EQ(app->message, "LFO 2 -> LEVEL");
  EXPECT_EQ(Focus(), 1);  // on route 2's depth cell

  for (LfoRoute& r : project->voice[0].lfo) {
    r.dest = 1;
    r.depth = 0.2f;
  }
  app->focus[kVoice] = 0;
  Tap(kX);
  EXPECT_EQ(app->message, "ALL 4 LFOS IN USE");
  for (const LfoRoute& r : project->voice[0].lfo) EXPECT_EQ(r.dest, 1);
}

TEST_F(AppInputTest, ListOwnsTheButtonsWhileOpen) {
  layout = {Make(kCtlRackTile, 2, 0, 10, 10)};
  std::vector<int> moves;
  app->OpenList("PICK", {"A", "B", "C"}, 0, 0xFFFFFFFFu, [&](int row) { moves.push_back(row); });
  Tap(kDown);
  Tap(kStart);  // transport toggles, the list stays
  EXPECT_TRUE(app->list.open);
  EXPECT_EQ(Count(kTogglePlay), 1);
  Tap(kY);  // audition the focused tile's voice
  EXPECT_EQ(Count(kNoteOn), 1);
  Tap(kA);  // commits; the release does not click the tile underneath
  EXPECT_FALSE(app->list.open);
  EXPECT_EQ(app->page, kRack);
  EXPECT_EQ(moves, std::vector<int>{1});
}

// Turning a knob writes a lock into the playing step only while live
// recording is armed and the transport runs; stopped, the knob just moves.
TEST_F(AppInputTest, KnobMovesWriteLocksOnlyWhileArmedAndPlaying) {
  const struct { bool armed, playing, locks; } cases[] = {
      {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false},
  };
  for (const auto& c : cases) {
    Step& step = project->track[0][0].steps[3];
    for (uint16_t& lock : step.locks) lock = kLockNone;
    engine->live_record.store(c.armed);
    engine->playing.store(c.playing);
    engine->voice_pattern[0].store(0);
    engine->voice_step[0].store(3);
    app->selected_voice = 0;
    layout = {Make(kCtlVoiceKnob, 1, 0, 10, 10)};
    SharedStore(project->voice[0].values[1], 0.5f);
    Press(kA);
    Tap(kRight);
    Release(kA);
    EXPECT_NE(project->voice[0].values[1], 0.5f) << "the knob itself moves in every case";
    EXPECT_EQ(step.locks[1] != kLockNone, c.locks) << "armed " << c.armed << " playing " << c.playing;
  }
  engine->playing.store(false);
  engine->live_record.store(false);
}

// A plug-in the engine took out for being too slow is reported once, by its
// module id; the same voice taken out again after a module change is
// reported again.
TEST_F(AppInputTest, ATooSlowPlugInIsReportedOnceByItsId) {
  PutModule(2, TestModuleIndex(false));
  app->Update(0.01f);
  EXPECT_EQ(app->message, "");
  engine->slow_voices.fetch_or(1u << 2);
  app->Update(0.01f);
  EXPECT_EQ(app->message, "PLUG-IN TOO SLOW: testmod");
  app->message.clear();
  app->Update(0.01f);
  EXPECT_EQ(app->message, "");
  PutModule(2, TestModuleIndex(false));  // a module change clears the mark
  EXPECT_EQ(engine->slow_voices.load(), 0u);
  app->Update(0.01f);
  engine->slow_voices.fetch_or(1u << 2);
  app->Update(0.01f);
  EXPECT_EQ(app->message, "PLUG-IN TOO SLOW: testmod");
}

}  // namespace
}  // namespace fent
