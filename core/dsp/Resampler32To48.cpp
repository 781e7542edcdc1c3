/*
 * The output phase moves two of three steps per output, and each wrap past three asks for one
 * push.
 */
#include "core/dsp/Resampler32To48.h"

namespace fent {

int Resampler32To48::Advance() {
  phase_ += 2;
  int pushes = 0;
  while (phase_ >= kPhases) {
    phase_ -= kPhases;
    ++pushes;
  }
  return pushes;
}

}  // namespace fent
