// A struck (or, sustained, rubbed with dust) modal resonator: the exciter is
// a filtered impulse or dust stream whose brightness follows TIMBRE.
#pragma once

#include <cstddef>

#include "modules/plaits/dsp/physical/PlaitsModalResonator.h"

namespace fent::plaits {

class PlaitsModalVoice {
 public:
  void Init();
  // work: size floats for the excitation, also added into aux; the resonator
  // is added into out.
  void Render(bool sustain, bool strike, float accent, float f0, float structure,
              float brightness, float damping, float* work, float* out, float* aux, size_t size);

  const PlaitsModalResonator& resonator() const { return resonator_; }

 private:
  float exciter_state_1_ = 0.0f;
  float exciter_state_2_ = 0.0f;
  PlaitsModalResonator resonator_;
};

}  // namespace fent::plaits
