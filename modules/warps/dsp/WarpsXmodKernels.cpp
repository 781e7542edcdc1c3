#include "modules/warps/dsp/WarpsXmodKernels.h"

#include <cmath>
#include <cstdint>

#include "core/dsp/SaturateInt16.h"
#include "core/dsp/SoftClip.h"
#include "modules/warps/dsp/WarpsCurves.h"

namespace fent::warps {
namespace {

inline float Lerp(float x, float y, float f) { return x + f * (y - x); }

// Half of a diode pair: nothing below the conduction threshold, then a
// square law.
inline float Diode(float x) {
  const float a = std::fabs(x) - 0.667f;
  const float b = 2.0f * (a > 0.0f ? a : 0.0f);
  const float y = 0.04324766f * b * b;
  return x > 0.0f ? y : -y;
}

using Block = float (*)(float m, float c, float p);

template <Block kFrom, Block kTo>
void Morph(const float* m, float* c, int n, float p, float dp, float f, float df) {
  for (int i = 0; i < n; ++i) {
    c[i] = Lerp(kFrom(m[i], c[i], p), kTo(m[i], c[i], p), f);
    p += dp;
    f += df;
  }
}

float Modulator(float m, float, float) { return m; }

}  // namespace

float WarpsXfade(float m, float c, float p) {
  return WarpsCurveAt(WarpsCrossfadeUp(), p) * m + WarpsCurveAt(WarpsCrossfadeDown(), p) * c;
}

float WarpsFold(float m, float c, float p) {
  const float u = (m + c + 0.25f * m * c) * (17.847494f + 892.3747f * p);
  return WarpsFoldAt(WarpsFoldTable(), u);
}

float WarpsDiodeRing(float m, float c, float p) {
  return SoftLimit((Diode(m + 2.0f * c) + Diode(m - 2.0f * c)) * (4.0f + 24.0f * p));
}

float WarpsDigitalRing(float m, float c, float p) {
  const float d = (4.0f + 32.0f * p) * m * c;
  return d / (std::fabs(d) + 1.0f);
}

float WarpsBits(float m, float c, float p) {
  const float r = 0.7f * (m + c);
  const int32_t m16 = SaturateInt16(m * 32768.0f);
  const int32_t c16 = SaturateInt16(c * 32768.0f);
  const float x = static_cast<float>(m16 ^ c16) * (1.0f / 32768.0f);
  return r + p * (x - r);
}

float WarpsComparator(float m, float c, float p) {
  const float am = std::fabs(m), ac = std::fabs(c);
  const float candidates[4] = {
      m < c ? m : c,
      c > 0.05f ? c : m,
      am > ac ? m : c,
      am > ac ? am : -ac,
  };
  float q = p * 2.995f;
  if (!(q > 0.0f)) q = 0.0f;
  if (q > 2.995f) q = 2.995f;
  const int j = static_cast<int>(q);
  return Lerp(candidates[j], candidates[j + 1], q - static_cast<float>(j));
}

void WarpsXmodKernel(int k, const float* m, float* c, int n, float p, float dp, float f, float df) {
  switch (k <= 0 ? 0 : (k >= kWarpsXmodKernelCount ? kWarpsXmodKernelCount - 1 : k)) {
    case 0: Morph<WarpsXfade, WarpsFold>(m, c, n, p, dp, f, df); break;
    case 1: Morph<WarpsFold, WarpsDiodeRing>(m, c, n, p, dp, f, df); break;
    case 2: Morph<WarpsDiodeRing, WarpsDigitalRing>(m, c, n, p, dp, f, df); break;
    case 3: Morph<WarpsDigitalRing, WarpsBits>(m, c, n, p, dp, f, df); break;
    case 4: Morph<WarpsBits, WarpsComparator>(m, c, n, p, dp, f, df); break;
    default: Morph<WarpsComparator, Modulator>(m, c, n, p, dp, f, df); break;
  }
}

}  // namespace fent::warps
