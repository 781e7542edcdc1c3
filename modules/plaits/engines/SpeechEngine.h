// SPEECH: not built yet; renders silence in its voice slot.
#pragma once

#include "modules/plaits/engines/SilentEngine.h"

namespace fent::plaits {

class SpeechEngine : public SilentEngine {
 public:
  // Written by the voice before each Render (0 while the trigger is unused).
  void set_pitch_envelope_amount(float amount) { pitch_envelope_amount_ = amount; }
  void set_morph_envelope_amount(float amount) { morph_envelope_amount_ = amount; }

 private:
  float pitch_envelope_amount_ = 0.0f;
  float morph_envelope_amount_ = 0.0f;
};

}  // namespace fent::plaits
