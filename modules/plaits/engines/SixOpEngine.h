// 6-OP FM I, II and III: not built yet; renders silence in its voice slot.
#pragma once

#include "modules/plaits/engines/SilentEngine.h"

namespace fent::plaits {

class SixOpEngine : public SilentEngine {
 public:
  // Factory patch bank 0..2 (one per slot it fills), or null while none is built.
  static const uint8_t* FactoryBank(int) { return nullptr; }
};

}  // namespace fent::plaits
