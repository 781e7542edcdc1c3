// Two-tap delay-line pitch shifter: each channel is written into a 2048-sample
// 16-bit line and read at two points half a window apart that sweep through
// the window at a rate set by the ratio, crossfaded by a triangle so each tap
// is silent where it jumps. Serves the pitch-shift effect (48 kHz) and the
// granular processor's looping-delay mode (32 kHz).
//
// The owner sets ratio and size; Process runs on the audio thread only.
#pragma once

#include <cstdint>

#include "core/dsp/FloatFrame.h"

namespace fent {

class CloudsPitchShifter {
 public:
  static constexpr int kMemorySize = 4096;  // left line at 0, right at 2048
  static constexpr float kMaxSize = 2047.0f;

  // Takes the memory (kMemorySize samples) and clears it; write pointer 0,
  // phase 0, ratio 0, size 2047.
  void Init(int16_t* memory);
  // Silences both lines; write pointer 0. Ratio, size and phase are kept.
  void Clear();
  // One frame in place.
  void Process(FloatFrame& frame);

  float ratio = 0.0f;  // frequency ratio, 1 = unchanged
  float size = kMaxSize;  // window length in samples, 1..2047

  int32_t write_ptr = 0;
  int16_t* memory = nullptr;
  float phase = 0.0f;
};

}  // namespace fent
