// Post-diffusion of the granular processor: four allpass sections per channel
// on one shared 2048-float ring in the processor's work memory, blended into
// the signal by amount. Audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/dsp/FloatFrame.h"

namespace fent {

class CloudsDiffuser {
 public:
  static constexpr int32_t kRingSize = 2048;

  // Takes the ring (kRingSize floats) and clears it.
  void Init(float* memory);
  void Process(FloatFrame* in_out, size_t size);

  float amount = 0.0f;

 private:
  int32_t write_ptr_ = 0;
  float* memory_ = nullptr;
};

}  // namespace fent
