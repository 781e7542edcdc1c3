// Test helper: a probe that keeps every text the canvas draws, in order, with
// the device-pixel box it takes and whether a clip narrower than the target
// was in force (a clip would hide a text that runs past its box).
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ui/canvas/Canvas.h"

namespace fent::canvas_testing {

class TextRecorder : public TextProbe {
 public:
  struct Drawn {
    std::string text;
    int x0, y0, x1, y1;
    bool clipped;
  };
  std::vector<std::string> texts;
  std::vector<Drawn> drawn;
  void BeforeText(const Canvas& canvas, const std::string& text, uint32_t, float, int x0, int y0, int x1,
                  int y1) override {
    texts.push_back(text);
    const bool clipped = canvas.ClipX0() > 0 || canvas.ClipY0() > 0 || canvas.ClipX1() < canvas.Width() ||
                         canvas.ClipY1() < canvas.Height();
    drawn.push_back({text, x0, y0, x1, y1, clipped});
  }
  bool Drew(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
  void Clear() {
    texts.clear();
    drawn.clear();
  }
};

}  // namespace fent::canvas_testing
