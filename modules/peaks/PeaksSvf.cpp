/*
 * Init sets cut-off and resonance, clears state and punch, and marks coefficients dirty.
 */
#include "modules/peaks/PeaksSvf.h"

namespace fent {

void PeaksSvf::Init(uint16_t cutoff, uint16_t resonance_index) {
  dirty = true;
  frequency = cutoff;
  resonance = resonance_index;
  punch = 0;
  f = 0;
  damping = 0;
  lp = 0;
  bp = 0;
}

}  // namespace fent
