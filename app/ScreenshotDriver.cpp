/*
 * Drives the screenshot run from a fixed frame schedule. Each Step asks ShotSchedule what the
 * current frame and scene counter call for. It then either applies a scene from ShotSceneTable, or
 * draws the App into an off-screen 1024x768 picture and saves it as a BMP named after the scene.
 */
#include "app/ScreenshotDriver.h"

#include <SDL.h>

#include "ui/app/App.h"
#include "ui/shots/ShotScenes.h"
#include "ui/canvas/Canvas.h"

namespace fent {

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kFirstFrame = 44;

}  // namespace

ShotStep ShotSchedule(int frame, int scene) {
  ShotStep step;
  if (frame < kFirstFrame) return step;
  // From frame 44 on, frames with remainder 4 apply scene k and frames with remainder 2 capture
  // it: scene 0 at 44 and 50, scene 1 at 52 and 58. The first apply frame after the last capture
  // ends the run.
  if (frame % 8 == 4) {
    step.kind = scene >= kShotSceneCount ? ShotStep::kEnd : ShotStep::kApply;
    step.scene = scene;
  } else if (frame % 8 == 2 && scene < kShotSceneCount) {
    step.kind = ShotStep::kCapture;
    step.scene = scene;
  }
  return step;
}

ScreenshotDriver::ScreenshotDriver(App& app, const std::string& folder,
                                   const std::string& fonts_folder)
    : app_(app), folder_(folder), fonts_folder_(fonts_folder) {}

ScreenshotDriver::~ScreenshotDriver() = default;

void ScreenshotDriver::Arm() { ArmShots(app_); }

bool ScreenshotDriver::Step() {
  const ShotStep step = ShotSchedule(frame_, scene_);
  ++frame_;
  switch (step.kind) {
    case ShotStep::kEnd: return false;
    case ShotStep::kApply: {
      const ShotScene& s = ShotSceneTable()[step.scene];
      ApplyShotScene(app_, s.page, s.voice, s.kind);
      break;
    }
    case ShotStep::kCapture:
      Capture(step.scene);
      // Only a capture advances the scene counter, so the next apply frame picks the next scene.
      ++scene_;
      break;
    case ShotStep::kNothing: break;
  }
  return true;
}

void ScreenshotDriver::Capture(int scene) {
  if (!picture_) picture_ = std::make_unique<uint32_t[]>(static_cast<size_t>(kWidth) * kHeight);
  // A canvas of its own, independent of the window's size.
  Canvas canvas;
  canvas.LoadFonts(fonts_folder_);
  canvas.SetTarget(picture_.get(), kWidth, kHeight, kWidth);
  app_.Draw(canvas);
  // SDL uses picture_ in place rather than copying it, so the surface is freed while picture_
  // still lives. The masks read each pixel as 0x00RRGGBB, with no alpha.
  SDL_Surface* surface = SDL_CreateRGBSurfaceFrom(picture_.get(), kWidth, kHeight, 32, kWidth * 4,
                                                  0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0);
  if (!surface) return;
  const std::string path = folder_ + "/" + ShotSceneTable()[scene].name + ".bmp";
  SDL_SaveBMP(surface, path.c_str());  // a folder that cannot be written skips the picture
  SDL_FreeSurface(surface);
}

}  // namespace fent
