// Test helper: a canvas drawing into a buffer of its own, cleared to black.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "ui/canvas/Canvas.h"

namespace fent::canvas_testing {

inline constexpr uint32_t kBlack = 0xFF000000u;
inline constexpr uint32_t kWhite = 0xFFFFFFFFu;
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// stride 0 means rows packed at the width.
struct Target {
  Target(int w = 640, int h = 480, int stride = 0) : width(w), height(h), stride(stride ? stride : w) {
    pixels.assign(static_cast<size_t>(this->stride) * h, kBlack);
    canvas.SetTarget(pixels.data(), w, h, this->stride);
  }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
  // Columns [first, last] holding any non-black pixel; false when none.
  bool InkColumns(int& first, int& last) const {
    first = width;
    last = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (At(x, y) != kBlack) {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    return last >= 0;
  }
  int width, height, stride;
  std::vector<uint32_t> pixels;
  Canvas canvas;
};

}  // namespace fent::canvas_testing
