// CHIPTUNE: not built yet; renders silence in its voice slot.
#pragma once

#include "modules/plaits/engines/SilentEngine.h"

namespace fent::plaits {

class ChiptuneEngine : public SilentEngine {
 public:
  // Written by the voice before each Render; 2.0 means no envelope.
  void set_envelope_shape(float shape) { envelope_shape_ = shape; }

 private:
  float envelope_shape_ = 2.0f;
};

}  // namespace fent::plaits
