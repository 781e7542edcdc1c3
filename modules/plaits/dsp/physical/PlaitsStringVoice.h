// A string with its exciter: a pluck of filtered noise one period long, or
// (sustained) a stream of dust that keeps it sounding.
#pragma once

#include <cstddef>

#include "modules/plaits/dsp/PlaitsSvf.h"
#include "modules/plaits/dsp/physical/PlaitsString.h"

namespace fent::plaits {

class PlaitsStringVoice {
 public:
  void Init(PlaitsBufferAllocator* allocator);
  void Reset() { string_.Reset(); }

  // structure: HARMONICS (curved bridge below 0.24, dispersion above 0.26);
  // brightness: timbre squared; damping: MORPH. work: size floats for the
  // excitation, which is also added into aux; the string is added into out.
  void Render(bool sustain, bool trigger, float accent, float f0, float structure,
              float brightness, float damping, float* work, float* out, float* aux, size_t size);

  // HARMONICS to the string's non-linearity: -1..0 (curved bridge), 0 between
  // 0.24 and 0.26, 0..1 (dispersion).
  static float NonLinearity(float structure);

 private:
  PlaitsSvf exciter_filter_;
  PlaitsString string_;
  size_t remaining_noise_samples_ = 0;
};

}  // namespace fent::plaits
