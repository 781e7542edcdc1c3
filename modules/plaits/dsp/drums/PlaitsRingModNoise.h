// Metallic noise from three ring-modulated pairs: a square times a sawtooth
// at fixed inharmonic frequencies, all scaled by the note.
#pragma once

#include <cstddef>

#include "modules/plaits/dsp/PlaitsOscillator.h"

namespace fent::plaits {

class PlaitsRingModNoise {
 public:
  static constexpr bool kRingModulated = true;

  void Init();
  // f: the note's frequency; work_1 and work_2: size floats each.
  void Render(float f, float* work_1, float* work_2, float* out, size_t size);

 private:
  PlaitsOscillator oscillator_[6];
};

}  // namespace fent::plaits
