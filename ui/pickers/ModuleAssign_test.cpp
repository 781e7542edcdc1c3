// Module and effect assignment and their pickers, on a real (never started)
// audio engine with small test modules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/fx/FxRack.h"
#include "core/fx/FxRegistry.h"
#include "core/module/MissingEngine.h"
#include "tests/support/StepUntil.h"
#include "ui/pages/PageTestFixture.h"

namespace fent {
namespace {

using pagetest::AllShapes;
using pagetest::ShapeIndex;

// ProjectBytes snapshots the whole ProjectState as raw bytes, so a test can show that a refused or
// no-op call wrote nothing anywhere in the project.
class ModuleAssignTest : public ::testing::Test, public pagetest::PageFixture {
 protected:
  std::vector<uint8_t> ProjectBytes() const {
    const auto* p = reinterpret_cast<const uint8_t*>(project.get());
    return std::vector<uint8_t>(p, p + sizeof(ProjectState));
  }
  int VoiceIndex(int v) const { return engine->voices[v].registry_index; }
};

// Each case hits one refusal in AssignVoiceEngine. V3 is owned by V2. The trio needs 3 voices from
// index 8, and 8 + 3 = 11 > 10, so it suggests V1-V(10 + 1 - 3) = V8. The duo from index 9 gives
// 11 > 10, so it suggests V1-V9. The trio from index 3 covers V5, which holds a duo.
TEST_F(ModuleAssignTest, RefusalsExplainAndLeaveEverythingAsItWas) {
  auto& s = AllShapes();
  Put(1, s.duo);   // V2 spans V3
  Put(4, s.duo);   // V5 spans V6
  struct Case {
    int voice;
    pagetest::ModuleShape* shape;
    const char* message;
  } cases[] = {
      {2, &s.synth, "V3 IS PART OF V2"},
      {8, &s.trio, "DRUMS NEEDS 3 TRACKS: USE V1-V8"},
      {9, &s.duo, "TESTDUO NEEDS 2 TRACKS: USE V1-V9"},
      {3, &s.trio, "V5 HOLDS TESTDUO: SWAP IT FIRST"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = ProjectBytes();
    // Keeping every voice's module pointer shows that no module was swapped or deleted.
    Engine* modules[kVoiceCount];
    for (int v = 0; v < kVoiceCount; ++v) modules[v] = engine->voices[v].engine;
    // Clearing first means a refusal that showed nothing would fail the message comparison.
    app->message.clear();
    app->AssignVoiceEngine(c.voice, ShapeIndex(*c.shape));
    EXPECT_EQ(app->message, c.message);
    EXPECT_TRUE(ProjectBytes() == before) << c.message;
    for (int v = 0; v < kVoiceCount; ++v) EXPECT_EQ(engine->voices[v].engine, modules[v]) << c.message;
  }
}

// A span of 12 is larger than the 10-voice rack, so the message names the rack size instead of a
// voice range. The shape is shared through AllShapes, so its span is restored straight after the
// call.
TEST_F(ModuleAssignTest, AModuleWiderThanTheRackIsRefusedWithTheRacksSize) {
  auto& trio = AllShapes().trio;
  const int span = trio.span;
  trio.span = 12;
  const std::vector<uint8_t> before = ProjectBytes();
  app->AssignVoiceEngine(0, ShapeIndex(trio));
  trio.span = span;
  EXPECT_EQ(app->message, "DRUMS NEEDS 12 TRACKS: THE RACK HAS 10");
  EXPECT_TRUE(ProjectBytes() == before);
}

TEST_F(ModuleAssignTest, TheModuleAlreadyRunningChangesNothing) {
  Put(0, AllShapes().synth);
  const std::vector<uint8_t> before = ProjectBytes();
  Engine* module = engine->voices[0].engine;
  // Reassigning the running module returns early. The indices -1 and List().size() fail the range
  // check. None of these paths shows a message.
  app->AssignVoiceEngine(0, ShapeIndex(AllShapes().synth));
  app->AssignVoiceEngine(0, -1);
  app->AssignVoiceEngine(0, static_cast<int>(List().size()));
  EXPECT_TRUE(app->message.empty());
  EXPECT_EQ(engine->voices[0].engine, module);
  EXPECT_TRUE(ProjectBytes() == before);
}

TEST_F(ModuleAssignTest, AMultiVoiceModuleTakesOverItsFollowers) {
  auto& s = AllShapes();
  Put(4, s.synth);
  // Index 3 with span 2 covers only V5, so the suffix reads "+V5-V5". V5's synth spans fewer than
  // 2 voices, so it does not block the duo.
  app->AssignVoiceEngine(3, ShapeIndex(s.duo));
  EXPECT_EQ(app->message, "V4 IS NOW TESTDUO (+V5-V5)");
  EXPECT_EQ(engine->owner[4], 3);
  EXPECT_STREQ(project->module_id[3], "pg_duo");
  // Index 9 with span 1 gives 9 + 1 = 10, which is not past the rack, so the last voice is
  // allowed. The check on initialised shows that Init ran before the commit.
  app->AssignVoiceEngine(9, ShapeIndex(s.synth));
  EXPECT_EQ(app->message, "V10 IS NOW TESTSYNTH");
  EXPECT_TRUE(static_cast<pagetest::ShapeModule*>(engine->voices[9].engine)->initialised);
}

// The kit's common knobs start at values[2] and the synth's at values[6]. Kept values are stored
// per voice and module when that module leaves, as its own knobs followed by all sub values.
TEST_F(ModuleAssignTest, SwitchingBackRestoresTheModulesKnobsAndKeepsTheLatestCommonOnes) {
  auto& s = AllShapes();
  Put(0, s.kit);  // 2 own knobs, 4 lanes of 3
  VoiceParams& p = project->voice[0];
  p.values[0] = 0.11f;
  p.values[1] = 0.22f;
  p.sub_values[2][1] = 0.33f;
  p.sub_values[3][2] = 0.44f;
  p.values[2 + kCommonGlide] = 0.55f;

  app->AssignVoiceEngine(0, ShapeIndex(s.synth));
  EXPECT_FLOAT_EQ(p.values[0], 0.0f);  // the synth's own defaults
  EXPECT_FLOAT_EQ(p.values[2], 0.3f);
  // Glide moves from slot 2 + kCommonGlide to 6 + kCommonGlide because the common block follows
  // each module's own knobs.
  EXPECT_FLOAT_EQ(p.values[6 + kCommonGlide], 0.55f);  // common knobs carried over
  p.values[6 + kCommonGlide] = 0.66f;
  p.values[2] = 0.77f;

  app->AssignVoiceEngine(0, ShapeIndex(s.kit));
  EXPECT_FLOAT_EQ(p.values[0], 0.11f);
  EXPECT_FLOAT_EQ(p.values[1], 0.22f);
  EXPECT_FLOAT_EQ(p.sub_values[2][1], 0.33f);
  EXPECT_FLOAT_EQ(p.sub_values[3][2], 0.44f);
  // The common knobs take the synth's latest value, not the one the kit had when it left.
  EXPECT_FLOAT_EQ(p.values[2 + kCommonGlide], 0.66f);
  // Slots after the kit's 2 own knobs and the common block stay zero because the swap values are
  // zero-filled before anything is copied in.
  for (int i = 2 + kCommonVoiceParamCount; i < kVoiceParamSlots; ++i) EXPECT_EQ(p.values[i], 0.0f);

  app->AssignVoiceEngine(0, ShapeIndex(s.synth));
  EXPECT_FLOAT_EQ(p.values[2], 0.77f);  // and the synth's own knobs come back too
}

// Pattern 0 step 3 and pattern 15 step 63 check that the remap reaches more than the first
// pattern. The lane lock of 4000 must vanish, because lane locks are always wiped.
TEST_F(ModuleAssignTest, RoutesAndLocksFollowKnobNamesAcrossASwap) {
  auto& s = AllShapes();
  Put(0, s.synth);  // TIMBRE is knob 2 of 6
  LfoRoute* lfo = project->voice[0].lfo;
  lfo[0].dest = 2;                  // TIMBRE
  lfo[1].dest = 1;                  // HARMONICS: the other module has none
  lfo[2].dest = 6;                  // first common knob
  lfo[3].dest = kRouteDestPitch;
  lfo[3].depth = 0.25f;
  for (int pat : {0, 15}) {
    Step& step = project->track[pat][0].steps[pat == 0 ? 3 : 63];
    step.locks[2] = 1000;   // TIMBRE
    step.locks[1] = 2000;   // HARMONICS
    step.locks[6] = 3000;   // AMP ENVELOPE
    project->track[pat][0].lanes[5][7].locks[0] = 4000;
  }

  app->AssignVoiceEngine(0, ShapeIndex(s.alt));  // TIMBRE is knob 3 of 4
  // The map sends TIMBRE from 2 to 3, HARMONICS to none, the first common knob from 6 to 6 - 6 + 4
  // = 4, and passes the pitch code through unchanged with its depth.
  EXPECT_EQ(lfo[0].dest, 3);
  EXPECT_EQ(lfo[1].dest, kRouteDestNone);
  EXPECT_EQ(lfo[2].dest, 4);
  EXPECT_EQ(lfo[3].dest, kRouteDestPitch);
  EXPECT_FLOAT_EQ(lfo[3].depth, 0.25f);
  for (int pat : {0, 15}) {
    const Step& step = project->track[pat][0].steps[pat == 0 ? 3 : 63];
    EXPECT_EQ(step.locks[3], 1000);
    EXPECT_EQ(step.locks[4], 3000);
    for (int k : {0, 1, 2, 5, 6}) EXPECT_EQ(step.locks[k], kLockNone) << k;
  }
  for (int pat = 0; pat < kPatternCount; ++pat) {
    for (const auto& lane : project->track[pat][0].lanes) {
      for (const Step& step : lane) {
        for (uint16_t lock : step.locks) ASSERT_EQ(lock, kLockNone);
      }
    }
  }
}

TEST_F(ModuleAssignTest, KitLaneRoutesAreClearedAndTheLaneViewCloses) {
  auto& s = AllShapes();
  Put(0, s.kit);
  // This code lies in the kit-lane range, so it is cleared whatever the new module is.
  project->voice[0].lfo[0].dest = kRouteDestSubBase + 12 * 1 + 2;
  project->voice[0].lfo[0].depth = 0.5f;
  app->lane[0] = 3;
  app->kit_lanes_open = true;
  app->AssignVoiceEngine(0, ShapeIndex(s.synth));
  EXPECT_EQ(project->voice[0].lfo[0].dest, kRouteDestNone);
  // The lane view closes only when the swapped voice is the selected one and the new module has no
  // lanes.
  EXPECT_EQ(app->lane[0], 0);
  EXPECT_FALSE(app->kit_lanes_open);
}

TEST_F(ModuleAssignTest, EighteenKnobsFillTheVoiceAndNineteenNeverReachOne) {
  auto& s = AllShapes();
  Put(0, s.synth);
  for (int k = 0; k < kCommonVoiceParamCount; ++k) project->voice[0].values[6 + k] = 0.1f * (k + 1);
  project->track[2][0].steps[0].locks[6 + kCommonDrive] = 777;
  // The wide module has 18 own knobs, so the common block starts at slot 18. The drive lock moves
  // from 6 + kCommonDrive to 18 + kCommonDrive, which is slot 24.
  app->AssignVoiceEngine(0, ShapeIndex(s.wide));
  for (int k = 0; k < kCommonVoiceParamCount; ++k) {
    EXPECT_FLOAT_EQ(project->voice[0].values[18 + k], 0.1f * (k + 1));
  }
  EXPECT_EQ(project->track[2][0].steps[0].locks[24], 777);
  app->AssignVoiceEngine(0, ShapeIndex(s.synth));
  // When wide leaves, its kept vector holds its 18 own knobs plus the 144 sub values.
  EXPECT_EQ(app->kept_voice_values[0 * kMaxRegistryEntries + ShapeIndex(s.wide)].size(),
            18u + 144u);

  // A module with more than 18 knobs of its own is refused by the registry,
  // so no picker or fuzz word can put it on a voice.
  static const std::vector<pagetest::KnobSpec> knobs = pagetest::NumberedKnobs("H", 19);
  static pagetest::ModuleShape huge = pagetest::MakeShape("pg_huge", "HUGE", 0xFFFFFF, knobs);
  huge.knob_table = pagetest::BuildTable(huge.knobs);
  RegisterRefusal why = RegisterRefusal::kNone;
  // A return of 0, kTooManyParams, and FindEngine returning -1 together show that nothing was
  // registered.
  EXPECT_EQ(RegisterEngine("pg_huge", "TEST", [] { return new pagetest::ShapeModule(&huge); }, true,
                           6, &why),
            0);
  EXPECT_EQ(why, RegisterRefusal::kTooManyParams);
  EXPECT_EQ(FindEngine("pg_huge"), -1);
}

TEST_F(ModuleAssignTest, ModulePickerListsModulesAndAssignsOnCommitOnly) {
  auto& s = AllShapes();
  Put(2, s.synth);
  const int synth = ShapeIndex(s.synth);
  const int alt = ShapeIndex(s.alt);
  app->OpenEnginePicker(2);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "V3  MODULE   (+ = PLUGIN)");
  EXPECT_EQ(app->list.accent, 0xFF4FC3F7u);
  ASSERT_LT(app->list.selection, static_cast<int>(app->list.items.size()));
  EXPECT_EQ(app->list.items[app->list.selection], "TESTSYNTH  -  TEST  -  TEST MODULE");
  int alt_row = -1;
  for (size_t i = 0; i < app->list.items.size(); ++i) {
    if (app->list.items[i] == "TESTALT  -  TEST  -  TEST MODULE") alt_row = static_cast<int>(i);
  }
  ASSERT_GE(alt_row, 0);
  // StepUntil is limited to one press per row, so a highlight that never reaches TESTALT fails
  // instead of looping.
  ASSERT_TRUE(testing::StepUntil("the highlight on TESTALT", static_cast<int>(app->list.items.size()),
                                 [&] { return app->list.selection == alt_row; }, [&] { app->ListButton(kDown); }));
  // Moving through the list changes nothing: the assignment happens only on kA.
  EXPECT_EQ(engine->voices[2].registry_index, synth);  // moving previews nothing
  app->ListButton(kA);
  EXPECT_FALSE(app->list.open);
  EXPECT_EQ(engine->voices[2].registry_index, alt);
  EXPECT_EQ(app->message, "V3 IS NOW TESTALT");

  Put(4, s.duo);
  app->message.clear();
  // V6 is owned by V5, so the picker refuses with a message and never opens.
  app->OpenEnginePicker(5);
  EXPECT_FALSE(app->list.open);
  EXPECT_EQ(app->message, "V6 IS PART OF V5");
}

// The missing module is current on V1 and is not a plugin. The first loop adds it because it is
// current, and the second loop adds it again because it is missing and current. The selection
// follows the last row added, which is rows[1].
TEST_F(ModuleAssignTest, AMissingModuleIsListedTwiceAndFuzzNeverPicksOne) {
  const int gone = FindOrAddMissingEngine("pg_gone");
  ASSERT_GE(gone, 0);
  {
    Engine* module = List()[gone].factory();
    module->Init();
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    delete engine->SetVoiceEngine(0, gone, module);
    CopyText(project->module_id[0], "pg_gone");
  }
  app->OpenEnginePicker(0);
  ASSERT_TRUE(app->list.open);
  std::vector<int> rows;
  for (size_t i = 0; i < app->list.items.size(); ++i) {
    if (app->list.items[i].rfind("? ", 0) == 0 && app->list.items[i].find("NOT INSTALLED") != std::string::npos)
      rows.push_back(static_cast<int>(i));
  }
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(app->list.selection, rows[1]);
  app->CloseList(false);

  // A fuzz word that names the placeholder for V2 changes nothing.
  const std::vector<uint8_t> before = ProjectBytes();
  // Bit 8 selects the module branch, bits from 16 give the registry index, and (word >> 10) %
  // kVoiceCount = 1 gives V2. Because that entry is missing, FuzzSwap returns before assigning
  // anything.
  const uint32_t word = (static_cast<uint32_t>(gone) << 16) | 0x100u | (1u << 10);
  app->FuzzSwap(word);
  EXPECT_TRUE(ProjectBytes() == before);
  EXPECT_TRUE(app->message.empty());
}

TEST_F(ModuleAssignTest, EffectsSwapAndComeBackWithTheirKnobs) {
  const int reverb = FindFx("reverb");
  const int delay = FindFx("delay");
  ASSERT_GE(reverb, 0);
  ASSERT_GE(delay, 0);
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    // The rack is first brought into line with the project so that type[2] reflects the project's
    // slot C.
    engine->fx_rack.SyncToProject(project->fx);
  }
  ASSERT_EQ(engine->fx_rack.type[2], reverb);
  const std::vector<uint8_t> before = ProjectBytes();
  // Assigning the effect already in the slot returns before any message or write.
  app->AssignFxEffect(2, reverb);
  EXPECT_TRUE(app->message.empty());
  EXPECT_TRUE(ProjectBytes() == before);

  project->fx[2].params[0] = 0.123f;
  project->fx[2].params[3] = 0.456f;
  app->AssignFxEffect(2, delay);
  EXPECT_EQ(app->message, "SEND C IS NOW TAPE DELAY");
  EXPECT_STREQ(project->fx[2].id, "delay");
  EXPECT_EQ(engine->fx_rack.type[2], delay);
  project->fx[2].params[1] = 0.9f;
  // Kept values are stored per slot and per effect type, so the reverb gets back 0.123 and 0.456
  // while the delay keeps its own 0.9.
  app->AssignFxEffect(2, reverb);
  EXPECT_FLOAT_EQ(project->fx[2].params[0], 0.123f);
  EXPECT_FLOAT_EQ(project->fx[2].params[3], 0.456f);
  app->AssignFxEffect(2, delay);
  EXPECT_FLOAT_EQ(project->fx[2].params[1], 0.9f);

  app->OpenEffectPicker(1);
  ASSERT_TRUE(app->list.open);
  EXPECT_EQ(app->list.title, "SEND B  EFFECT");
  EXPECT_EQ(app->list.items.size(), FxRegistry().size());
  // Rows follow registry order, so the delay's row index equals its registry index.
  EXPECT_EQ(app->list.items[delay], "TAPE DELAY  -  TEMPO-SYNCED ECHO");
  EXPECT_EQ(app->list.selection, engine->fx_rack.type[1]);
}

}  // namespace
}  // namespace fent
