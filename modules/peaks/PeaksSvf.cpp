#include "modules/peaks/PeaksSvf.h"

#include <algorithm>

#include "modules/peaks/PeaksTables.h"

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

void PeaksSvf::Refresh() {
  if (!dirty) return;
  dirty = false;
  const PeaksTables& t = GetPeaksTables();
  f = PeaksReadSvfTable(t.svf_cutoff, frequency);
  damping = PeaksReadSvfTable(t.svf_damping, resonance);
}

int32_t PeaksSvf::Step(int32_t in) {
  int64_t fc = f;
  int64_t d = damping;
  if (punch != 0) {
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

}  // namespace fent
