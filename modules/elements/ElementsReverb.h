// The space reverb: the rings plate on the same ring layout, with slower
// sweeps for 32 kHz, a wobbling point inside its first diffuser and other
// tank read points.
#pragma once

#include <cstdint>

#include "modules/rings/RingsReverb.h"

namespace fent::elements {

class ElementsReverb : public rings::RingsReverb {
 public:
  void Init(int16_t* memory) {
    rings::RingsReverb::Init(memory);
    lfo1_ = Lfo{0.499998f, 0.5f, 1.999992f};
    lfo2_ = Lfo{0.49999925f, 0.5f, 1.999997f};
  }
  void Process(float* left, float* right, int size) { Run<true>(left, right, size); }
};

}  // namespace fent::elements
