// Test helper: a canvas with the interface fonts that draws an App's whole
// frame at the handheld's or the desktop's size and records every text the
// frame draws, with its box. Used by the tests only.
#pragma once

#include <cstdint>
#include <vector>

#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/TestFonts.h"
#include "ui/canvas/TextRecorder.h"

namespace fent::pagetest {

struct ScreenSize {
  int width, height;
};
// The handheld's 640x480 screen and the 1024x768 desktop window.
inline constexpr ScreenSize kScreenSizes[] = {{640, 480}, {1024, 768}};

class RecordedScreen {
 public:
  RecordedScreen() {
    fonts_ok = canvas.LoadFonts(testfonts::RealFontFolder());
    canvas.SetTextProbe(&recorder);
  }
  RecordedScreen(const RecordedScreen&) = delete;
  RecordedScreen& operator=(const RecordedScreen&) = delete;

  const canvas_testing::TextRecorder& Frame(App& app, ScreenSize size) {
    pixels.assign(static_cast<size_t>(size.width) * size.height, 0);
    canvas.SetTarget(pixels.data(), size.width, size.height, size.width);
    recorder.Clear();
    app.Draw(canvas);
    return recorder;
  }

  Canvas canvas;
  canvas_testing::TextRecorder recorder;
  std::vector<uint32_t> pixels;
  bool fonts_ok = false;
};

}  // namespace fent::pagetest
