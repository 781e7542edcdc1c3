// One particle: random impulses (dust) ringing a band-pass filter that is
// retuned to a random pitch around the note at the first impulse of a block.
#pragma once

#include <cstddef>

#include "modules/plaits/dsp/PlaitsSvf.h"

namespace fent::plaits {

class PlaitsParticle {
 public:
  void Init();
  // sync: fire at the first sample with height 1. density: impulse
  // probability per sample; gain: 1/density; spread: +- semitones around f0.
  // Adds the filtered impulses into out and the raw ones into aux.
  void Render(bool sync, float density, float gain, float f0, float spread, float q, float* out,
              float* aux, size_t size);

 private:
  float excitation_gain_ = 0.0f;
  PlaitsSvf filter_;
};

}  // namespace fent::plaits
