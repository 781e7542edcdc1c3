// One frame of the cross-modulator's 16-bit stereo input or output.
#pragma once

#include <cstdint>

namespace fent::warps {

struct WarpsStereoFrame {
  int16_t l;
  int16_t r;
};

}  // namespace fent::warps
