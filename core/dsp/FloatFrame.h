// One interleaved stereo sample pair, the unit the 32 kHz cores (reverb,
// pitch shifter, granular processor) work on.
#pragma once

namespace fent {

struct FloatFrame {
  float l;
  float r;
};

}  // namespace fent
