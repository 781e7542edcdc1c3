// The drum kit's two-pole state-variable filter in fixed point. Its
// coefficients are looked up again only when marked dirty; with punch a loud
// low-pass state raises the cut-off and the damping (the kick's thump).
// Step and Refresh are inline: the drums run them every sample, on copies
// held in locals for the length of a block.
//
// Threads: audio thread only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "modules/peaks/PeaksTables.h"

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
  void Refresh() {
    if (!dirty) return;
    dirty = false;
    f = PeaksReadSvfTable(kPeaksTables.svf_cutoff, frequency);
    damping = PeaksReadSvfTable(kPeaksTables.svf_damping, resonance);
  }

  // True when a step with this input would leave the state as it is, so
  // every further step with it returns the same output.
  bool HoldsStill(int32_t in) const {
    PeaksSvf probe = *this;
    probe.Step(in);
    return probe.lp == lp && probe.bp == bp;
  }

  // One sample; returns the (unclamped) high-pass output. Callers that know
  // punch is 0 for a whole block pass false to leave its test out.
  template <bool kMayPunch = true>
  int32_t Step(int32_t in) {
    int64_t fc = f;
    int64_t d = damping;
    if (kMayPunch && punch != 0) {
      const int64_t p = lp <= 4096 ? 2048 : lp;
      fc += ((p >> 4) * punch) >> 9;
      d += (p - 2048) >> 3;
    }
    const int64_t low = std::clamp<int64_t>(lp + ((bp * fc) >> 15), -32767, 32767);
    const int64_t hp = in - low - ((bp * d) >> 15);
    const int64_t band = std::clamp<int64_t>(bp + ((hp * fc) >> 15), -32767, 32767);
    lp = static_cast<int32_t>(low);
    bp = static_cast<int32_t>(band);
    return static_cast<int32_t>(std::clamp<int64_t>(hp, INT32_MIN, INT32_MAX));
  }
};

}  // namespace fent
