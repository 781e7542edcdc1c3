/*
 * Steps the filter one sample at a time: the frequency and damping coefficients are reread from
 * their tables only after a setter marks them dirty, then the two integrators advance, with punch
 * lifting the gain, and lifting it and the damping further as the low-pass state passes 4096; mode
 * picks the output.
 */
#include "modules/braids/digital/BraidsSvf.h"

#include "modules/braids/analog/BraidsIntMath.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

int32_t BraidsSvf::Process(int32_t x) {
  if (dirty) {
    f = braids::InterpolateIndex(BraidsSvfFrequency, cutoff >> 7, (cutoff & 127) << 9, 16);
    damp = braids::InterpolateIndex(BraidsSvfDamping, resonance >> 7, (resonance & 127) << 9, 16);
    dirty = false;
  }
  const int64_t l = lp >= 4097 ? lp : 2048;
  const int64_t g = f + ((punch * (l >> 4)) >> 9);
  lp = braids::ClipSym(static_cast<int32_t>(lp + ((bp * g) >> 15)));
  const int64_t d = punch != 0 ? damp + ((l - 2048) >> 3) : damp;
  const int64_t hp = x - lp - ((bp * d) >> 15);
  bp = braids::ClipSym(static_cast<int32_t>(bp + ((g * hp) >> 15)));
  if (mode == kLowPass) return lp;
  if (mode == kHighPass) return braids::ClipSym(static_cast<int32_t>(hp));
  return bp;
}

}  // namespace fent
