// Test helper: a probe that keeps every text the canvas draws, in order.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "ui/canvas/Canvas.h"

namespace fent::canvas_testing {

class TextRecorder : public TextProbe {
 public:
  std::vector<std::string> texts;
  void BeforeText(const Canvas&, const std::string& text, uint32_t, float, int, int, int, int) override {
    texts.push_back(text);
  }
  bool Drew(const std::string& text) const { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
};

}  // namespace fent::canvas_testing
