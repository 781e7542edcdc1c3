/*
 * Drives App the way the pad does, mostly through Click on controls built with Make, and also
 * through AdjustControl, ActionX, ActionY, ListButton and Tap. Each test then checks the state the
 * fixture exposes: the project's voices, tracks and LFO routes, the settings, queued events, the
 * message and confirm prompt, and the list picker. Module-based tests call PutModule first, so
 * knob counts and list titles come from the test module. The last test pushes out-of-range indexes
 * through every entry point and passes only by not crashing.
 */
#include <gtest/gtest.h>

#include "core/project/SharedValue.h"
#include "ui/app/AppTestFixture.h"

namespace fent {
namespace {

// gtest builds a new instance of this fixture for each TEST_F, so every test starts with its own
// app, project and settings.
class AppActivateTest : public ::testing::Test, public AppFixture {
 protected:
  // Fills Make's last two fields with zero; param defaults to 0 for controls that only need a type
  // and an index.
  void Click(int type, int index, int param = 0) { app->Click(Make(type, index, param, 0, 0)); }
};

TEST_F(AppActivateTest, RackTilesOpenTheirPages) {
  // Tiles 10 and 11 open the mixer and effects pages, and tile 4 opens the voice page. Tile 4 is
  // last, so selected_voice is checked as 4 after the loop.
  const struct { int tile, page; } cases[] = {{10, kMix}, {11, kFx}, {4, kVoice}};
  for (const auto& c : cases) {
    // The page is reset to the rack before each click, so no case depends on the page the previous
    // case left open.
    app->SetPage(kRack);
    Click(kCtlRackTile, c.tile);
    EXPECT_EQ(app->page, c.page);
    EXPECT_EQ(app->rack_tile, c.tile);
  }
  EXPECT_EQ(app->selected_voice, 4);
}

TEST_F(AppActivateTest, ShortListKnobsCycleAndLongOnesOpenThePicker) {
  // The test module's knob 0 is a list of three options and knob 1 a list of twelve, as the checks
  // below show.
  PutModule(0, TestModuleIndex(false));
  float& mode = project->voice[0].values[0];
  mode = 0.0f;
  // Three options sit at 0, 0.5 and 1, so repeated clicks go 0 → 0.5 → 1.0 and then wrap back to
  // 0.
  const float want[] = {0.5f, 1.0f, 0.0f};
  for (float w : want) {
    Click(kCtlVoiceKnob, 0);
    EXPECT_FLOAT_EQ(mode, w);
  }
  // Cycling a short list in place never opens the picker.
  EXPECT_FALSE(app->list.open);

  // Twelve options spread over 0..1 sit at index/11, so 5/11 is option 5, which becomes the
  // picker's selection.
  project->voice[0].values[1] = 5.0f / 11.0f;
  Click(kCtlVoiceKnob, 1);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "TESTMOD  MODEL");
  EXPECT_EQ(app->list.Count(), 12);
  EXPECT_EQ(app->list.selection, 5);
  // A move in the picker writes the knob at once: option 6 gives 6/11.
  app->ListButton(kDown);  // heard at once
  EXPECT_FLOAT_EQ(project->voice[0].values[1], 6.0f / 11.0f);
  app->ListButton(kB);  // cancel restores
  EXPECT_FLOAT_EQ(project->voice[0].values[1], 5.0f / 11.0f);
}

TEST_F(AppActivateTest, ModelPickerOnTheModuleNameUsesTheFirstListKnob) {
  PutModule(0, TestModuleIndex(false));
  // 0.5 is option 1 of the three-option MODE list.
  project->voice[0].values[0] = 0.5f;
  // The module name opens the picker for the first list knob (knob 0, MODE), not for the
  // twelve-option knob 1.
  Click(kCtlModuleName, 0);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "TESTMOD  MODE");
  EXPECT_EQ(app->list.selection, 1);
  app->ListButton(kDown);
  app->ListButton(kA);  // commit keeps the value of the last move
  EXPECT_FLOAT_EQ(project->voice[0].values[0], 1.0f);
}

TEST_F(AppActivateTest, StepsToggleAndKitStepsOpenTheLanes) {
  // Voice 6 gets the module whose steps open the drum lanes instead of toggling.
  PutModule(6, TestModuleIndex(true));
  // On step page 1, column 2 of voice 1 is step 2 + 16 * 1 = 18.
  app->step_page = 1;
  Click(kCtlStep, 1, 2);
  EXPECT_EQ(project->track[0][1].steps[18].on, 1);
  Click(kCtlStep, 1, 2);
  EXPECT_EQ(project->track[0][1].steps[18].on, 0);
  app->selected_voice = 6;
  // On that voice a step click opens the lanes and toggles nothing: step 0 + 16 = 16 stays off.
  Click(kCtlStep, 6, 0);
  EXPECT_TRUE(app->kit_lanes_open);
  EXPECT_TRUE(app->KitLanesOpen());
  EXPECT_EQ(project->track[0][6].steps[16].on, 0);
}

TEST_F(AppActivateTest, CopyPasteAndClearTrack) {
  // Item 7 pastes; with nothing copied it only shows a message and leaves track 0 unchanged.
  Click(kCtlTrackItem, 7);
  EXPECT_EQ(app->message, "CLIPBOARD EMPTY");
  EXPECT_EQ(project->track[0][0].steps[0].on, 0);

  // The source gets a non-default length and rate, a step with a lock and an active lane step, so
  // the paste can be checked part by part.
  Track& source = project->track[0][0];
  source.length = 24;
  source.rate = 3;
  source.steps[5].on = 1;
  source.steps[5].locks[2] = 4000;
  source.lanes[3][7].on = 1;
  // Item 6 copies the selected voice's track, which is voice 0 here.
  Click(kCtlTrackItem, 6);
  EXPECT_EQ(app->message, "TRACK COPIED");
  app->selected_voice = 4;
  Click(kCtlTrackItem, 7);
  EXPECT_EQ(app->message, "TRACK PASTED");
  const Track& copy = project->track[0][4];
  EXPECT_EQ(copy.length, 24);
  EXPECT_EQ(copy.rate, 3);
  EXPECT_EQ(copy.steps[5].on, 1);
  EXPECT_EQ(copy.steps[5].locks[2], 4000);
  EXPECT_EQ(copy.lanes[3][7].on, 1);

  // Item 5 clears, but only after a confirm; the prompt numbers the track from one, so voice 4
  // reads as track 5.
  Click(kCtlTrackItem, 5);
  EXPECT_EQ(app->confirm_prompt, "CLEAR TRACK 5?");
  Tap(kA);
  EXPECT_EQ(app->message, "TRACK CLEARED");
  EXPECT_EQ(copy.steps[5].on, 0);
  EXPECT_EQ(copy.steps[5].locks[2], kLockNone);
  EXPECT_EQ(copy.lanes[3][7].on, 0);
  EXPECT_EQ(copy.length, 24);  // length and rate stay
}

// Every field of a step, the gate length among them, travels with a copied
// track, on plain steps and kit-lane steps alike; clearing puts each back to
// the default step.
TEST_F(AppActivateTest, CopyPasteAndClearCarryEveryStepField) {
  // Each Field pairs a setter to a non-default value, a getter widened to int, and the value the
  // field holds after a clear.
  struct Field {
    const char* name;
    void (*set)(Step&);
    int (*get)(const Step&);
    int cleared;
  };
  const Field fields[] = {
      {"on", [](Step& s) { s.on = 1; }, [](const Step& s) { return int{s.on}; }, 0},
      {"note", [](Step& s) { s.note = 67; }, [](const Step& s) { return int{s.note}; }, 60},
      {"velocity", [](Step& s) { s.velocity = 33; }, [](const Step& s) { return int{s.velocity}; }, 100},
      {"gate length", [](Step& s) { s.length = 13; }, [](const Step& s) { return int{s.length}; }, 4},
      {"probability", [](Step& s) { s.probability = 40; },
       [](const Step& s) { return int{s.probability}; }, 100},
      {"ratchet", [](Step& s) { s.ratchet = 3; }, [](const Step& s) { return int{s.ratchet}; }, 1},
      {"micro", [](Step& s) { s.micro = -7; }, [](const Step& s) { return int{s.micro}; }, 0},
      {"lock", [](Step& s) { s.locks[kLockCount - 1] = 1234; },
       [](const Step& s) { return int{s.locks[kLockCount - 1]}; }, kLockNone},
  };
  Track& source = project->track[0][0];
  // expected is the default step with every field set, so it matches what the setters write into
  // the source.
  Step expected = DefaultStep();
  for (const Field& f : fields) f.set(expected);
  for (const Field& f : fields) {
    f.set(source.steps[9]);
    // Every field is written both on plain step 9 and on lane 2's step 40.
    f.set(source.lanes[2][40]);
  }
  app->selected_voice = 0;
  Click(kCtlTrackItem, 6);
  app->selected_voice = 6;
  Click(kCtlTrackItem, 7);
  const Track& copy = project->track[0][6];
  for (const Field& f : fields) {
    EXPECT_EQ(f.get(copy.steps[9]), f.get(expected)) << "paste, step: " << f.name;
    EXPECT_EQ(f.get(copy.lanes[2][40]), f.get(expected)) << "paste, lane step: " << f.name;
    // Step 8 was never written, so it must still equal the default; this shows the paste does not
    // spill into neighbouring steps.
    EXPECT_EQ(f.get(copy.steps[8]), f.get(DefaultStep())) << "paste, untouched step: " << f.name;
  }
  Click(kCtlTrackItem, 5);
  Tap(kA);
  ASSERT_EQ(app->message, "TRACK CLEARED");
  for (const Field& f : fields) {
    EXPECT_EQ(f.get(copy.steps[9]), f.cleared) << "clear, step: " << f.name;
    EXPECT_EQ(f.get(copy.lanes[2][40]), f.cleared) << "clear, lane step: " << f.name;
    // Clearing the pasted track must leave the source untouched, which shows the two tracks do not
    // share step data.
    EXPECT_EQ(f.get(source.steps[9]), f.get(expected)) << "clear leaves the source: " << f.name;
  }
}

TEST_F(AppActivateTest, PatternButtonQueuesThePatternInFieldA) {
  // Clicking a pattern queues exactly one kSetPattern event carrying the pattern index in field a.
  Click(kCtlPattern, 5);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, kSetPattern);
  EXPECT_EQ(events[0].a, 5);
}

TEST_F(AppActivateTest, SysRows) {
  // Row 21 flips record_bits between 24 and 16; a value that is not 24, such as 8, becomes 24.
  settings.record_bits = 24;
  Click(kCtlSysRow, 21);
  EXPECT_EQ(settings.record_bits, 16);
  Click(kCtlSysRow, 21);
  EXPECT_EQ(settings.record_bits, 24);
  settings.record_bits = 8;
  Click(kCtlSysRow, 21);
  EXPECT_EQ(settings.record_bits, 24);

  settings.swap_ab = 5;  // a flip makes anything but 0 into 0
  Click(kCtlSysRow, 30);
  EXPECT_EQ(settings.swap_ab, 0);

  // Row 32 turns joystick_mod off and also zeroes the stick axes, so no old axis value is left
  // behind.
  engine->stick[2].store(0.7f);
  Click(kCtlSysRow, 32);
  EXPECT_EQ(settings.joystick_mod, 0);
  EXPECT_EQ(engine->stick[2].load(), 0.0f);

  int rescans = 0;
  // The rescan hook is swapped for a counter, so the test can see that row 10 calls it once.
  app->audio_inputs.rescan = [&] { ++rescans; };
  Click(kCtlSysRow, 10);
  EXPECT_EQ(rescans, 1);
  EXPECT_EQ(app->message, "SCANNING MIDI PORTS + AUDIO INPUTS");

  Click(kCtlSysRow, 14);
  EXPECT_EQ(app->page, kScale);

  // Slot 2 is saved first, so row 1 finds data to load and asks first; the prompt numbers slots
  // from one.
  app->current_slot = 2;
  app->SaveSlot(2);  // an empty slot would say so without asking
  Click(kCtlSysRow, 1);
  EXPECT_EQ(app->confirm_prompt, "LOAD SLOT 3? UNSAVED CHANGES ARE LOST");
  // B dismisses the prompt without loading.
  Tap(kB);
  EXPECT_TRUE(app->confirm_prompt.empty());

  Click(kCtlSysRow, 31);
  EXPECT_EQ(app->confirm_prompt, "QUIT FENTROLA? (PROJECT IS AUTOSAVED)");
  // Quit waits for the confirm; only A sets app->quit.
  EXPECT_FALSE(app->quit);
  Tap(kA);
  EXPECT_TRUE(app->quit);
}

TEST_F(AppActivateTest, NewProjectAndDemoStopTheTransportAndReplaceTheProject) {
  // The name is set first, so the reset to UNTITLED can be seen.
  CopyText(project->name, "MINE");
  Click(kCtlSysRow, 3);
  EXPECT_EQ(app->confirm_prompt, "START A NEW EMPTY PROJECT?");
  Tap(kA);
  EXPECT_STREQ(project->name, "UNTITLED");
  EXPECT_EQ(app->message, "NEW PROJECT");
  // Count(kStop) counts queued stop events; each project replacement adds one.
  EXPECT_EQ(Count(kStop), 1);
  Click(kCtlSysRow, 4);
  EXPECT_EQ(app->confirm_prompt, "LOAD THE DEMO GROOVE?");
  Tap(kA);
  // The demo's two samples and its picture are not in this scratch folder:
  // its message says so over each file's own.
  EXPECT_EQ(app->message, "DEMO LOADED - 2 SAMPLES + PICTURE NOT LOADED");
  EXPECT_STRNE(project->name, "UNTITLED");
  EXPECT_EQ(Count(kStop), 2);
}

TEST_F(AppActivateTest, LfoListsApplyLiveAndOffKeepsTheDepth) {
  LfoRoute& r = project->voice[0].lfo[2];
  // Source 6 is listed as SMOOTH in the shape list.
  r.source = 6;
  Click(kCtlLfoCell, 2, 0);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "LFO 3  SHAPE");
  EXPECT_EQ(app->list.items[app->list.selection], "SMOOTH");
  app->ListButton(kDown);
  // List moves apply at once: one step down sets source 7.
  EXPECT_EQ(r.source, 7);
  app->ListButton(kA);

  r.dest = 2;
  // A real destination with zero depth, so the effect of moving through destinations on depth can
  // be seen.
  r.depth = 0.0f;
  Click(kCtlLfoCell, 2, 4);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "LFO 3  DESTINATION");
  EXPECT_EQ(app->list.items[0], "--- (OFF)");
  EXPECT_EQ(app->list.items.back(), "AMP (TREMOLO)");
  app->ListButton(kUp);
  app->ListButton(kUp);
  app->ListButton(kUp);  // to "--- (OFF)"
  EXPECT_EQ(r.dest, kRouteDestNone);
  EXPECT_FLOAT_EQ(r.depth, 0.3f);  // it passed over real destinations
  app->ListButton(kB);  // cancel restores destination and depth
  EXPECT_EQ(r.dest, 2);
  EXPECT_FLOAT_EQ(r.depth, 0.0f);

  // With a non-zero depth, choosing OFF and committing keeps that depth.
  r.depth = 0.4f;
  Click(kCtlLfoCell, 2, 4);
  app->ListButton(kUp);
  app->ListButton(kUp);
  app->ListButton(kUp);
  app->ListButton(kA);
  EXPECT_EQ(r.dest, kRouteDestNone);
  EXPECT_FLOAT_EQ(r.depth, 0.4f);
}

TEST_F(AppActivateTest, MarblesListKnobsCycleOrOpenAList) {
  // CLOCK has 6 options, X RANGE 3.
  const int clock = 5, range = 14;
  // X RANGE has three options, so a click steps it from 0 to 0.5; CLOCK has six, so a click opens
  // the list instead.
  project->marbles[range] = 0.0f;
  Click(kCtlMarblesKnob, range);
  EXPECT_FLOAT_EQ(project->marbles[range], 0.5f);
  Click(kCtlMarblesKnob, clock);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "MARBLES  CLOCK");
  EXPECT_EQ(app->list.accent, 0xFFA0B4FFu);
}

TEST_F(AppActivateTest, LockRowsCycleListLocksFromTheKnobValue) {
  PutModule(0, TestModuleIndex(false));
  app->lock_page_open = true;
  app->lock_voice = 0;
  app->lock_step = 3;
  project->voice[0].values[0] = 0.5f;  // MODE: TWO
  // Lock row 6 is lock 0 (index - 6). With no lock set it steps from the knob value TWO to THREE,
  // stored as 1.0 * 65534.
  Click(kCtlLockRow, 6);
  EXPECT_EQ(project->track[0][0].steps[3].locks[0], 65534);  // THREE
  Click(kCtlLockRow, 6);
  EXPECT_EQ(project->track[0][0].steps[3].locks[0], 0);  // wraps to ONE
  // Y on a lock row puts the lock back to kLockNone.
  app->ActionY(Make(kCtlLockRow, 6, 0, 0, 0));
  EXPECT_EQ(project->track[0][0].steps[3].locks[0], kLockNone);
  EXPECT_EQ(app->message, "LOCK CLEARED");
}

TEST_F(AppActivateTest, OutOfRangeControlsDoNothingHarmful) {
  // 99 matches no control type. Each type is tried with indexes -5, 40 and 1000.
  const int types[] = {kCtlRackTile, kCtlVoiceKnob, kCtlLfoCell, kCtlStep,     kCtlStepField,
                       kCtlTrackItem, kCtlPattern, kCtlMixerCell, kCtlFxKnob, kCtlSysRow,
                       kCtlLockRow, kCtlModuleName, kCtlMarblesKnob, kCtlLaneSelector,
                       kCtlLaneKnob, kCtlLaneStep, kCtlTrackName, 99};
  for (int type : types) {
    for (int index : {-5, 40, 1000}) {
      // The index is passed as param too, so both range checks are exercised.
      Control c = Make(type, index, index, 0, 0);
      app->Click(c);
      app->AdjustControl(c, 1, true);
      app->AdjustControl(c, -1, false);
      app->ActionX(c);
      app->ActionY(c);
      // Overlay state is reset after each control, so the next one is not routed to the lock page,
      // the list or a prompt.
      app->lock_page_open = false;
      app->list.Close(false);
      app->confirm_prompt.clear();
    }
  }
}

}  // namespace
}  // namespace fent
