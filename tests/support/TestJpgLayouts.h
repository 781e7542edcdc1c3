// JPG files of any layout libjpeg writes, made inside tests: grey, colour,
// CMYK or YCCK, baseline or progressive, with the chroma sampling chosen.
// (TestImages.h makes plain colour JPGs without libjpeg.)
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fent {

struct TestJpgLayout {
  enum class Stored { kGrey, kColour, kCmyk, kYcck, kTwoChannels };
  Stored stored = Stored::kColour;
  // Sampling of the first channel (and of K in YCCK) against the others'
  // 1 x 1: 1 x 1 is 4:4:4, 2 x 1 is 4:2:2, 2 x 2 is 4:2:0.
  int h = 1;
  int v = 1;
  bool progressive = false;
  bool adobe_marker = true;  // CMYK only: libjpeg writes Adobe's marker unless told not to
};

// Bytes a pixel the layout takes: 1 grey, 3 RGB, 4 CMYK as stored (YCCK is
// made from CMYK), 2 for two channels.
int TestJpgChannels(const TestJpgLayout& layout);

// A w x h JPG at quality 95 whose rows fill(y, row) writes, row by row, with
// TestJpgChannels bytes a pixel. Empty when libjpeg refuses the layout.
std::string EncodeTestJpgLayout(int w, int h, const TestJpgLayout& layout,
                                const std::function<void(int y, uint8_t* row)>& fill);

}  // namespace fent
