#include "modules/rings/RingsReverb.h"

namespace fent::rings {

void RingsReverb::Init(int16_t* memory) {
  memory_ = memory;
  write_ = 0;
  lfo1_ = Lfo{0.49999911f, 0.5f, 1.9999964f};
  lfo2_ = Lfo{0.49999967f, 0.5f, 1.9999987f};
  amount = 0.0f;
  input_gain = 0.0f;
  time = 0.0f;
  diffusion = 0.625f;
  low_pass = 0.7f;
  lp1_ = lp2_ = 0.0f;
}

}  // namespace fent::rings
