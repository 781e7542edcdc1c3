// One rasterised glyph at one pixel size, as the glyph cache keeps it.
#pragma once

#include <cstdint>
#include <vector>

namespace fent {

struct Glyph {
  int width = 0;   // bitmap size in device pixels; 0 for a glyph without outline
  int height = 0;
  int x0 = 0;      // top-left of the bitmap relative to the pen on the baseline
  int y0 = 0;      // (negative above the baseline)
  float advance = 0.0f;         // horizontal advance in device pixels
  std::vector<uint8_t> bitmap;  // width x height coverage, row-major, 255 = full
};

}  // namespace fent
