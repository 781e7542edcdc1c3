// The screenshot run: with FENTROLA_SHOTS naming a folder, the program plays
// the 77 scenes of the script (ui/ShotScenes) and writes a 1024x768 BMP of
// each into the folder, then quits. Scene k is set up at frame 44 + 8k and
// captured six frames later, so the page has settled and the audio has run.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace fent {

class App;

// What the driver does in one frame.
struct ShotStep {
  enum Kind { kNothing, kApply, kCapture, kEnd } kind = kNothing;
  int scene = 0;
};

// The schedule alone: frame f (counted from 0) with scene counter k.
ShotStep ShotSchedule(int frame, int scene);

class ScreenshotDriver {
 public:
  ScreenshotDriver(App& app, const std::string& folder, const std::string& fonts_folder);
  ~ScreenshotDriver();

  // Once at start-up.
  void Arm();
  // Once per frame, before input polling; false when the run is over.
  bool Step();

 private:
  void Capture(int scene);

  App& app_;
  std::string folder_;
  std::string fonts_folder_;
  int frame_ = 0;
  int scene_ = 0;
  std::unique_ptr<uint32_t[]> picture_;  // 1024 x 768, made on first use
};

}  // namespace fent
