/*
 * Tests that open the lock page by setting the App's lock fields and rebuilding controls, then
 * draw whole frames into a 640x480 buffer. They check the row count for several module shapes, the
 * length row's singular and plural wording, and that focus drives lock_scroll while control
 * rectangles stay unscrolled.
 */
#include <gtest/gtest.h>

#include "core/project/SharedValue.h"

#include "ui/canvas/Canvas.h"
#include "ui/canvas/TextRecorder.h"
#include "ui/pages/PageTestFixture.h"

namespace fent {
namespace {

using pagetest::AllShapes;

class LockPageTest : public ::testing::Test, public pagetest::PageFixture {
 protected:
  // Controls are rebuilt last so the layout sees the new voice and lane. Step 3 is shown as STEP
  // 04.
  void Open(int voice, int lane) {
    app->page = kSeq;
    app->lock_page_open = true;
    app->lock_voice = voice;
    app->lock_lane = lane;
    app->lock_step = 3;
    app->lock_focus = 0;
    app->lock_scroll = 0;
    app->RebuildControls();
  }
  // Drawing is what updates lock_scroll, so each check of the scroll must come after a frame.
  void DrawFrame() {
    pixels.assign(640 * 480, 0);
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    app->Draw(canvas);
  }
  std::vector<uint32_t> pixels;
  Canvas canvas;
};

TEST_F(LockPageTest, RowsCoverTheStepValuesAndEveryLockableParameter) {
  struct Case {
    pagetest::ModuleShape* shape;
    int lane;
    int rows;
  } cases[] = {
      {&AllShapes().wide, -1, 6 + 25},
      {&AllShapes().kit0, -1, 6 + 7},   // no own knobs: only the common ones
      {&AllShapes().kit0, 1, 6 + 2},
      {&AllShapes().kit14, 3, 6 + 12},  // lanes lock at most 12 knobs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape->id);
    // The module goes in before Open so the rebuilt layout counts its parameters.
    Put(2, *c.shape);
    Open(2, c.lane);
    ASSERT_EQ(static_cast<int>(app->controls.size()), c.rows);
    for (int i = 0; i < c.rows; ++i) {
      const Control& r = app->controls[i];
      EXPECT_EQ(r.type, kCtlLockRow);
      EXPECT_EQ(r.index, i);
      EXPECT_FLOAT_EQ(r.x, 100.0f);
      EXPECT_FLOAT_EQ(r.y, 84.0f + 22.0f * i);
    }
  }
}

TEST_F(LockPageTest, TheLengthRowSaysStepOrSteps) {
  const struct {
    int quarters;
    const char* shown;
  } cases[] = {{1, "0.25 STEPS"}, {4, "1 STEP"}, {6, "1.5 STEPS"}, {8, "2 STEPS"}};
  Put(2, AllShapes().wide);
  canvas_testing::TextRecorder probe;
  canvas.SetTextProbe(&probe);
  for (const auto& c : cases) {
    // Step 3 is the step Open selects.
    SharedStore(app->EditTrack(2).steps[3].length, static_cast<uint8_t>(c.quarters));
    Open(2, -1);
    probe.texts.clear();
    DrawFrame();
    EXPECT_TRUE(probe.Drew(c.shown)) << c.quarters;
  }
}

TEST_F(LockPageTest, ScrollingKeepsTheFocusedRowInView) {
  Put(2, AllShapes().wide);
  Open(2, -1);
  struct Move {
    int focus, scroll;
  } moves[] = {{10, 0}, {15, 0}, {16, 1}, {30, 15}, {20, 15}, {3, 3}, {0, 0}};
  for (const Move& m : moves) {
    app->lock_focus = m.focus;
    DrawFrame();
    EXPECT_EQ(app->lock_scroll, m.scroll) << "focus " << m.focus;
    // Only the drawing scrolls.
    EXPECT_FLOAT_EQ(app->controls[m.focus].y, 84.0f + 22.0f * m.focus);
  }
}

TEST_F(LockPageTest, ButtonsScrollThroughTheList) {
  Put(2, AllShapes().wide);
  Open(2, -1);
  for (int i = 0; i < 40; ++i) {
    app->Button(kDown, true);
    app->Button(kDown, false);
    DrawFrame();
  }
  // Forty presses from row 0 are expected to stop at the last of the 31 rows, which puts scroll at
  // 30 - 15 = 15.
  EXPECT_EQ(app->lock_focus, 30);
  EXPECT_EQ(app->lock_scroll, 15);
}

}  // namespace
}  // namespace fent
