// Stereo 3:2 polyphase interpolator from 32 kHz to the rack's 48 kHz: three
// phases of 16 taps from one Kaiser-windowed sinc. Output loop for a caller:
// for each 48 kHz frame, Read, then Push as many 32 kHz frames as Advance
// asks for (0 or 1; every three outputs take two inputs).
#pragma once

#include "core/dsp/PolyphaseStereoFir.h"

namespace fent {

class Resampler32To48 : public PolyphaseStereoFir<3> {
 public:
  // Moves to the next output phase; returns how many inputs to Push first.
  int Advance();
};

}  // namespace fent
