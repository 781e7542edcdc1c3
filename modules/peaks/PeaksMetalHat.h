// The kit's metallic hi-hat: six detuned square waves summed into a
// clangorous noise, band-passed, half-wave rectified under a decaying
// envelope and high-passed. Fixed point at 48 kHz.
//
// Threads: audio thread only.
#pragma once

#include <cstdint>

#include "modules/peaks/PeaksExcitation.h"
#include "modules/peaks/PeaksSvf.h"

namespace fent {

class PeaksMetalHat {
 public:
  void Init();
  void Process(const uint8_t* gate_flags, int16_t* out, int size);

 private:
  // Longer calls run in chunks of this many frames (one chunk of band-passed
  // clang is held on the stack).
  static constexpr int kChunkFrames = 32;
  void ProcessChunk(const uint8_t* gate_flags, int16_t* out, int size);

  PeaksSvf bandpass_;
  PeaksSvf highpass_;
  PeaksExcitation envelope_;
  uint32_t phase_[6] = {};
};

}  // namespace fent
