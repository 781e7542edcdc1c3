// Stereo 2:3 polyphase decimator from the rack's 48 kHz to 32 kHz: two phases
// of 16 taps from one Kaiser-windowed sinc. State runs on across blocks.
#pragma once

#include "core/dsp/PolyphaseStereoFir.h"

namespace fent {

class Resampler48To32 : public PolyphaseStereoFir<2> {
 public:
  // Converts frames inputs (a multiple of 3 keeps the phase aligned) and
  // returns the output count floor(2 * frames / 3). Never reads past frames.
  int Process(const float* in_left, const float* in_right, int frames, float* out_left,
              float* out_right);
};

}  // namespace fent
