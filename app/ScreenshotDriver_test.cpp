/*
 * Runs ShotSchedule on its own, advancing the scene counter on each capture as the driver does,
 * and checks the frame of every apply, every capture and the end.
 */
#include "app/ScreenshotDriver.h"

#include <gtest/gtest.h>

#include "ui/shots/ShotScenes.h"

namespace fent {
namespace {

TEST(ScreenshotDriver, SceneKIsAppliedAtFrame44Plus8KAndCapturedSixFramesLater) {
  int scene = 0, applied = 0, captured = 0, end_frame = -1;
  for (int frame = 0; frame < 2000 && end_frame < 0; ++frame) {
    const ShotStep step = ShotSchedule(frame, scene);
    switch (step.kind) {
      case ShotStep::kApply:
        EXPECT_EQ(frame, 44 + 8 * step.scene);
        EXPECT_EQ(step.scene, applied);
        ++applied;
        break;
      case ShotStep::kCapture:
        EXPECT_EQ(frame, 50 + 8 * step.scene);
        ++captured;
        ++scene;
        break;
      case ShotStep::kEnd: end_frame = frame; break;
      case ShotStep::kNothing: break;
    }
  }
  EXPECT_EQ(applied, kShotSceneCount);
  EXPECT_EQ(captured, kShotSceneCount);
  // With 77 scenes the last capture falls at 50 + 8 × 76 = 658, and the next apply frame, 660,
  // ends the run.
  EXPECT_EQ(end_frame, 660);
}

}  // namespace
}  // namespace fent
