#include <gtest/gtest.h>

#include "ui/widgets/Palette.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/pages/PageTestFixture.h"
#include "ui/pages/SeqGrid.h"

namespace fent {
namespace {

using pagetest::AllShapes;

class SeqPageTest : public ::testing::Test, public pagetest::PageFixture {
 protected:
  void DrawFrame() {
    pixels.assign(640 * 480, 0);
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app->Draw(canvas);
  }
  std::vector<uint32_t> pixels;
  Canvas canvas;
};

TEST_F(SeqPageTest, VoiceRowsSkipLinkedVoices) {
  Put(1, AllShapes().duo);  // V2 spans V3
  app->selected_voice = 4;
  const std::vector<Control> controls = Layout(kSeq);
  const auto patterns = OfType(controls, kCtlPattern);
  ASSERT_EQ(patterns.size(), 16u);
  EXPECT_FLOAT_EQ(patterns[15].x, 120.0f + 31.0f * 15);
  const auto steps = OfType(controls, kCtlStep);
  ASSERT_EQ(steps.size(), 16u * 9u);
  for (const Control& c : steps) {
    EXPECT_NE(c.index, 2);
    EXPECT_FLOAT_EQ(c.x, 120.0f + 31.0f * c.param);
    EXPECT_FLOAT_EQ(c.y, 55.0f + 21.0f * c.index);
    EXPECT_FLOAT_EQ(c.h, 18.0f);
  }
  const auto names = OfType(controls, kCtlTrackName);
  ASSERT_EQ(names.size(), 9u);
  for (const Control& c : names) EXPECT_NE(c.index, 2);
  EXPECT_EQ(OfType(controls, kCtlStepField).size(), 6u);
  const auto items = OfType(controls, kCtlTrackItem);
  ASSERT_EQ(items.size(), 8u);
  EXPECT_FLOAT_EQ(items[7].x, 522.0f);
  EXPECT_FLOAT_EQ(items[7].y, 414.0f);
  // The first layout puts the focus on the selected voice's first step.
  const Control* focused = app->SelectedControl();
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused->type, kCtlStep);
  EXPECT_EQ(focused->index, 4);
  EXPECT_EQ(focused->param, 0);
}

TEST_F(SeqPageTest, KitLanesShrinkTheRows) {
  struct Case {
    pagetest::ModuleShape* shape;
    int rows;
    float pitch;
  } cases[] = {
      {&AllShapes().kit, 4, 21.0f},
      {&AllShapes().kit14, 12, 17.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape->id);
    Put(6, *c.shape);
    app->selected_voice = 6;
    app->kit_lanes_open = true;
    const std::vector<Control> controls = Layout(kSeq);
    const auto steps = OfType(controls, kCtlLaneStep);
    ASSERT_EQ(static_cast<int>(steps.size()), 16 * c.rows);
    EXPECT_TRUE(OfType(controls, kCtlStep).empty());
    const Control& last = steps.back();
    EXPECT_EQ(last.index, c.rows - 1);
    EXPECT_FLOAT_EQ(last.y, 55.0f + c.pitch * (c.rows - 1));
    EXPECT_FLOAT_EQ(last.h, c.pitch - 3.0f);
    EXPECT_EQ(static_cast<int>(OfType(controls, kCtlTrackName).size()), c.rows);
  }
  // A module without lanes shows the voice rows even with the flag set.
  Put(6, AllShapes().synth);
  EXPECT_EQ(OfType(Layout(kSeq), kCtlStep).size(), 160u);
}

TEST_F(SeqPageTest, AFocusPastTheEndGoesToTheFirstStep) {
  Layout(kSeq);
  app->focus[kSeq] = 9999;
  app->RebuildControls();
  EXPECT_EQ(app->focus[kSeq], 16);
}

TEST_F(SeqPageTest, OpeningThePageFocusesTheSelectedVoicesRowInTheSameColumn) {
  Put(0, AllShapes().synth);
  Put(1, AllShapes().synth);
  // The page was left with the focus on V1's row, column 5.
  Layout(kSeq);
  app->focus[kSeq] = Find(kCtlStep, 0, 5);
  app->SetPage(kRack);
  // V2 chosen elsewhere; the page opens on V2's row.
  app->SelectVoice(1);
  app->SetPage(kSeq);
  const Control* c = app->SelectedControl();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, kCtlStep);
  EXPECT_EQ(c->index, 1);
  EXPECT_EQ(c->param, 5);
  // So A toggles the step of the voice the page shows.
  const uint8_t before_v1 = project->track[0][0].steps[5].on;
  const uint8_t before_v2 = project->track[0][1].steps[5].on;
  app->Button(kA, true);
  app->Button(kA, false);
  EXPECT_EQ(project->track[0][0].steps[5].on, before_v1);
  EXPECT_NE(project->track[0][1].steps[5].on, before_v2);
}

TEST(SeqGridTest, RowPitch) {
  EXPECT_FLOAT_EQ(SeqRowPitch(0), 21.0f);
  EXPECT_FLOAT_EQ(SeqRowPitch(4), 21.0f);
  EXPECT_FLOAT_EQ(SeqRowPitch(12), 17.5f);
}

TEST(SeqGridTest, PlayheadRules) {
  struct Case {
    int edit, current, voice_pattern;
    bool playing;
    int step, playing_step, length;
    bool shown;
  } cases[] = {
      {0, 0, 0, true, 5, 5, 16, true},
      {0, 0, 0, false, 5, 5, 16, false},  // stopped
      {1, 0, 0, true, 5, 5, 16, false},   // editing a queued pattern
      {1, 1, 0, true, 5, 5, 16, false},   // the voice plays another pattern (song)
      {0, 0, 0, true, 6, 5, 16, false},   // another step
      {0, 0, 0, true, 20, 20, 16, false}, // beyond the track's length
      {0, 0, 0, true, 0, -1, 16, false},  // before the first step
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeqPlayheadShown(c.edit, c.current, c.voice_pattern, c.playing, c.step,
                               c.playing_step, c.length),
              c.shown)
        << c.edit << c.current << c.voice_pattern << c.playing << c.step;
  }
}

TEST(SeqGridTest, AQueuedPatternBlinksAtTwoHertz) {
  EXPECT_EQ(PatternButtonFill(3, 3, 5, 0.1f), kColAmber);
  EXPECT_EQ(PatternButtonFill(5, 3, 5, 0.1f), ScaleColour(kColAmber, 0.6f));
  EXPECT_EQ(PatternButtonFill(5, 3, 5, 0.3f), kColBox);
  EXPECT_EQ(PatternButtonFill(5, 3, 5, 1.6f), ScaleColour(kColAmber, 0.6f));
  EXPECT_EQ(PatternButtonFill(4, 3, 5, 0.1f), kColBox);
}

TEST_F(SeqPageTest, TheInspectedStepFollowsTheFocusAndIsPerApp) {
  app->page = kSeq;
  app->selected_voice = 0;
  app->step_page = 1;
  app->RebuildControls();
  app->focus[kSeq] = Find(kCtlStep, 0, 5);
  ASSERT_GE(app->focus[kSeq], 0);
  DrawFrame();
  EXPECT_EQ(app->seq_inspected_step, 21);
  // Focus away from the grid keeps the last inspected step.
  app->focus[kSeq] = Find(kCtlTrackItem, 2);
  DrawFrame();
  EXPECT_EQ(app->seq_inspected_step, 21);

  // A second interface has its own.
  App other(project.get(), &settings, engine.get(), nullptr, nullptr, "/nonexistent");
  EXPECT_EQ(other.seq_inspected_step, 0);

  // In kit mode the last focused lane step is inspected.
  Put(0, AllShapes().kit);
  app->kit_lanes_open = true;
  app->focus_lane = 2;
  app->focus_lane_step = 40;
  app->focus[kSeq] = 0;
  DrawFrame();
  EXPECT_EQ(app->seq_inspected_step, 40);
}

}  // namespace
}  // namespace fent
