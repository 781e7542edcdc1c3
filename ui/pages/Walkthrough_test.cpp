// A newcomer's first session, with the buttons alone: choose a module, turn a
// knob, route an LFO to it, program a pattern with a parameter lock, play it,
// save it to a slot, and find it all again after a restart.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "ui/pages/PageTestFixture.h"

namespace fent {
namespace {

using pagetest::AllShapes;

class WalkthroughTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fent_walk_XXXXXX";
    dir_ = mkdtemp(pattern);
    AllShapes();
    pagetest::ShapeIndex(AllShapes().synth);
    f_ = std::make_unique<pagetest::PageFixture>(dir_);
  }
  void TearDown() override {
    f_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  App& app() { return *f_->app; }
  void Tap(int b) {
    app().Button(b, true);
    app().Button(b, false);
  }
  void Hold(int held, int b, int times = 1) {
    app().Button(held, true);
    for (int i = 0; i < times; ++i) Tap(b);
    app().Button(held, false);
  }
  const Control& Focused() {
    app().RebuildControls();
    Control* c = app().SelectedControl();
    EXPECT_NE(c, nullptr);
    static Control none;
    return c ? *c : none;
  }

  std::string dir_;
  std::unique_ptr<pagetest::PageFixture> f_;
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
  for (int i = 0; i < 200 && app().list.items[app().list.selection] != "TESTSYNTH  -  TEST  -  TEST MODULE"; ++i) {
    Tap(kDown);
  }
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
      ASSERT_TRUE(app().LoadSlot(0));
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

}  // namespace
}  // namespace fent
