/*
 * Checks the screenshot script on an App fixture. The full run must land each scene on its page,
 * draw it, and keep its module and effect swaps. Shorter checks cover each overlay kind, closing
 * an open list between scenes, and holding list options to the knob range.
 */
#include "ui/shots/ShotScenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/fx/FxRegistry.h"
#include "ui/app/AppTestFixture.h"
#include "ui/canvas/Canvas.h"
#include "ui/pages/PageTestFixture.h"
#include "ui/pages/TestModPlugin.h"

namespace fent {
namespace {

class ShotScenesTest : public ::testing::Test, public AppFixture {
 protected:
  ShotScenesTest() { app->custom_layout = nullptr; }  // the real pages
};

// Row index 33 is "34_v2_now_rings". The check after the loop shows that no later scene undid that
// swap, and both checks run only when rings is registered.
TEST_F(ShotScenesTest, TheWholeScriptRunsAndDrawsWithItsSwapsKept) {
  ArmShots(*app);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].kind, kPlay);
  Canvas canvas;
  std::vector<uint32_t> pixels(320 * 240);
  const ShotScene* table = ShotSceneTable();
  for (int k = 0; k < kShotSceneCount; ++k) {
    const ShotScene& s = table[k];
    ApplyShotScene(*app, s.page, s.voice, s.kind);
    EXPECT_EQ(app->page, s.page) << s.name;
    canvas.SetTarget(pixels.data(), 320, 240, 320);
    app->Draw(canvas);
    if (k == 33 && ShotModuleRings() >= 0) {
      EXPECT_EQ(engine->voices[1].registry_index, ShotModuleRings());
    }
  }
  if (ShotModuleRings() >= 0) {
    EXPECT_EQ(engine->voices[1].registry_index, ShotModuleRings());
  }
  if (ShotEffectShift() >= 0) {
    EXPECT_STREQ(project->fx[1].id, "shift");
  }
}

// One move down puts the list on row 1, and applying any scene must close the list and deliver
// that row.
TEST_F(ShotScenesTest, AListLeftOpenIsClosedWithItsChoiceAtTheNextScene) {
  int chosen = -1;
  app->OpenList("T", {"A", "B", "C"}, 0, 0, nullptr);
  app->list.on_choose = [&](int row) { chosen = row; };
  app->list.Navigate(kDown);
  ApplyShotScene(*app, kRack, 0, 0);
  EXPECT_FALSE(app->list.open);
  EXPECT_EQ(chosen, 1);
}

TEST_F(ShotScenesTest, SceneKindsSetUpTheirOverlays) {
  ApplyShotScene(*app, kSeq, 0, 1);
  EXPECT_TRUE(app->lock_page_open);
  // Kind 3 after kind 1 also shows that each scene closes the lock page the one before it opened.
  ApplyShotScene(*app, kVoice, 4, 3);
  EXPECT_TRUE(app->help_open);
  EXPECT_FALSE(app->lock_page_open);
  ApplyShotScene(*app, kVoice, 0, 7);
  EXPECT_EQ(project->voice[0].lfo[0].source, 12);
  EXPECT_NE(project->voice[0].lfo[0].depth, 0.0f);
  ApplyShotScene(*app, kImage, 0, 23);
  EXPECT_EQ(project->voice[6].lfo[3].source, 20);
  EXPECT_FLOAT_EQ(project->voice[9].lfo[3].depth, 0.4f);
  // Plug-in scenes without their plug-ins change nothing but page and voice.
  ApplyShotScene(*app, kVoice, 2, 17);
  EXPECT_EQ(app->page, kVoice);
  EXPECT_EQ(app->selected_voice, 2);
  // This fixture loads no modulation plug-in, so the call returns 0.
  EXPECT_EQ(SetModPluginParamByName(*app, 0, "L1 RATE", false, 0.5f), 0);
}

// A scene naming a list option the plug-in does not have stores the last
// option, not a knob value past 1, and tells the plug-in so.
TEST(ShotScenesPlugin, AListOptionPastTheEndIsHeldToTheKnobRange) {
  static pagetest::TestModPlugin plugin;
  pagetest::PageFixture f;
  f.Start("", &plugin);
  // The test plug-in's section 0 has 9 parameters. Option 6 past its last option is held to 1.0,
  // and ParamChanged sees that same value.
  EXPECT_EQ(SetModPluginParamByName(*f.app, 0, "SYNC", true, 6), 9);
  EXPECT_FLOAT_EQ(f.project->mod_values[0][0], 1.0f);
  ASSERT_FALSE(plugin.changes.empty());
  EXPECT_FLOAT_EQ(plugin.changes.back().value, 1.0f);
  SetModPluginParamByName(*f.app, 0, "SYNC", true, -2);
  EXPECT_FLOAT_EQ(f.project->mod_values[0][0], 0.0f);
}

TEST(ShotListValue, PicksTheOptionAndStaysWithinTheKnobRange) {
  const struct {
    float option;
    int count;
    float value;
  } cases[] = {
      {2.0f, 5, 0.5f},   {2.9f, 5, 0.5f},  {0.0f, 5, 0.0f},  {4.0f, 5, 1.0f},
      {11.0f, 4, 1.0f},  // past the last option: the last one
      {-3.0f, 4, 0.0f},  {1.0f, 1, 0.0f},  {1.0f, 0, 0.0f},  {NAN, 4, 0.0f},
  };
  // Traced: {2.9, 5} truncates to 2, and 2 / 4 = 0.5. A count below 2, or NaN, gives 0.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(ShotListValue(c.option, c.count), c.value) << c.option << "/" << c.count;
}

}  // namespace
}  // namespace fent
