// The drum kit's two-pole state-variable filter in fixed point. Its
// coefficients are looked up again only when marked dirty; with punch a loud
// low-pass state raises the cut-off and the damping (the kick's thump).
//
// Threads: audio thread only.
#pragma once

#include <cstdint>

namespace fent {

struct PeaksSvf {
  bool dirty = false;
  uint16_t frequency = 0;  // cut-off, 1/128 semitone
  uint16_t resonance = 0;  // resonance index 0..65535
  int32_t punch = 0;
  uint32_t f = 0;        // cut-off coefficient (/32768)
  uint32_t damping = 0;  // damping coefficient (/32768)
  int32_t lp = 0;
  int32_t bp = 0;

  void Init(uint16_t cutoff, uint16_t resonance_index);
  // Looks the coefficients up again when dirty.
  void Refresh();
  // One sample; returns the (unclamped) high-pass output.
  int32_t Step(int32_t in);
};

}  // namespace fent
