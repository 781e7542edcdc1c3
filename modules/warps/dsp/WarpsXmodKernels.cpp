#include "modules/warps/dsp/WarpsXmodKernels.h"

#include <cmath>
#include <cstdint>

#include "core/dsp/SaturateInt16.h"
#include "core/dsp/SoftClip.h"
#include "modules/warps/dsp/WarpsCurves.h"
#include "core/dsp/Float4.h"

namespace fent::warps {
namespace {

inline float Lerp(float x, float y, float f) { return x + f * (y - x); }

using F4 = Float4;
using I4 = Int4;

inline F4 Lerp4(F4 x, F4 y, F4 f) { return x + f * (y - x); }


// Half of a diode pair: nothing below the conduction threshold, then a
// square law.
inline float Diode(float x) {
  const float a = std::fabs(x) - 0.667f;
  const float b = 2.0f * (a > 0.0f ? a : 0.0f);
  const float y = 0.04324766f * b * b;
  return x > 0.0f ? y : -y;
}

inline F4 Diode4(F4 x) {
  const F4 zero = Splat4(0.0f);
  const F4 a = Abs4(x) - 0.667f;
  const F4 b = 2.0f * (a > zero ? a : zero);
  const F4 y = 0.04324766f * b * b;
  // x > 0 ? y : -y, as a sign flip where x is not above 0.
  const I4 flip = ~(x > zero) & static_cast<int32_t>(0x80000000u);
  return reinterpret_cast<F4>(reinterpret_cast<I4>(y) ^ flip);
}

// The building blocks as small function objects holding the tables they
// read, so a kernel looks its tables up once per block and the compiler
// can inline (and, where no table is read, vectorise) the per-sample work.
struct XfadeBlock {
  const float* up = WarpsCrossfadeUp();
  const float* down = WarpsCrossfadeDown();
  float operator()(float m, float c, float p) const {
    return WarpsCurveAt(up, p) * m + WarpsCurveAt(down, p) * c;
  }
  F4 Lanes(F4 m, F4 c, F4 p) const {
    // WarpsCurveAt's hold and split, four at a time, shared by both
    // curves; only the reads are one by one.
    const F4 zero = Splat4(0.0f), one = Splat4(1.0f);
    F4 q = p > zero ? p : zero;
    q = q > one ? one : q;
    const F4 x = q * 256.0f;
    I4 whole = __builtin_convertvector(x, I4);
    whole = whole > 255 ? 255 : whole;
    const F4 f = x - __builtin_convertvector(whole, F4);
    float up_at[4], up_next[4], down_at[4], down_next[4];
    for (int l = 0; l < 4; ++l) {
      const int i = whole[l];
      up_at[l] = up[i];
      up_next[l] = up[i + 1];
      down_at[l] = down[i];
      down_next[l] = down[i + 1];
    }
    const F4 u = Load4(up_at), d = Load4(down_at);
    const F4 rise = u + f * (Load4(up_next) - u);
    const F4 fall = d + f * (Load4(down_next) - d);
    return rise * m + fall * c;
  }
};

struct FoldBlock {
  const float* fold = WarpsFoldTable();
  float operator()(float m, float c, float p) const {
    const float u = (m + c + 0.25f * m * c) * (17.847494f + 892.3747f * p);
    return WarpsFoldAt(fold, u);
  }
  F4 Lanes(F4 m, F4 c, F4 p) const {
    F4 u = (m + c + 0.25f * m * c) * (17.847494f + 892.3747f * p);
    // WarpsFoldAt's hold and split, four at a time; only the reads are
    // one by one.
    const F4 bottom = Splat4(-2048.0f), top = Splat4(2047.9998f);
    u = u > bottom ? u : bottom;
    u = u > top ? top : u;
    const I4 whole = __builtin_convertvector(u, I4);
    const F4 f = u - __builtin_convertvector(whole, F4);
    float at[4], next[4];
    for (int l = 0; l < 4; ++l) {
      const int i = 2048 + whole[l];
      at[l] = fold[i];
      next[l] = fold[i + 1];
    }
    const F4 a = Load4(at);
    return a + f * (Load4(next) - a);
  }
};

struct DiodeRingBlock {
  float operator()(float m, float c, float p) const {
    return SoftLimit((Diode(m + 2.0f * c) + Diode(m - 2.0f * c)) * (4.0f + 24.0f * p));
  }
  F4 Lanes(F4 m, F4 c, F4 p) const {
    return SoftLimit((Diode4(m + 2.0f * c) + Diode4(m - 2.0f * c)) * (4.0f + 24.0f * p));
  }
};

struct DigitalRingBlock {
  float operator()(float m, float c, float p) const {
    const float d = (4.0f + 32.0f * p) * m * c;
    return d / (std::fabs(d) + 1.0f);
  }
  F4 Lanes(F4 m, F4 c, F4 p) const {
    const F4 d = (4.0f + 32.0f * p) * m * c;
    return d / (Abs4(d) + 1.0f);
  }
};

struct BitsBlock {
  float operator()(float m, float c, float p) const {
    const float r = 0.7f * (m + c);
    const int32_t m16 = SaturateInt16(m * 32768.0f);
    const int32_t c16 = SaturateInt16(c * 32768.0f);
    const float x = static_cast<float>(m16 ^ c16) * (1.0f / 32768.0f);
    return r + p * (x - r);
  }
  F4 Lanes(F4 m, F4 c, F4 p) const {
    const F4 r = 0.7f * (m + c);
    const I4 m16 = SaturateInt16x4(m * 32768.0f);
    const I4 c16 = SaturateInt16x4(c * 32768.0f);
    const F4 x = __builtin_convertvector(m16 ^ c16, F4) * (1.0f / 32768.0f);
    return r + p * (x - r);
  }
};

struct ComparatorBlock {
  float operator()(float m, float c, float p) const {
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
  F4 Lanes(F4 m, F4 c, F4 p) const {
    const F4 am = Abs4(m), ac = Abs4(c);
    const I4 louder = am > ac;
    const F4 c0 = m < c ? m : c;
    const F4 c1 = c > Splat4(0.05f) ? c : m;
    const F4 c2 = louder ? m : c;
    const F4 c3 = louder ? am : -ac;
    const F4 zero = Splat4(0.0f), top = Splat4(2.995f);
    F4 q = p * 2.995f;
    q = q > zero ? q : zero;
    q = q > top ? top : q;
    const I4 j = __builtin_convertvector(q, I4);
    // Candidates j and j + 1 of each lane (j is 0, 1 or 2).
    const F4 low = j == 0 ? c0 : (j == 1 ? c1 : c2);
    const F4 high = j == 0 ? c1 : (j == 1 ? c2 : c3);
    return Lerp4(low, high, q - __builtin_convertvector(j, F4));
  }
};

struct ModulatorBlock {
  float operator()(float m, float, float) const { return m; }
  F4 Lanes(F4 m, F4, F4) const { return m; }
};

// A block four samples at a time: its own lane form where it has one,
// otherwise sample by sample.
template <class Block>
inline F4 Lanes(const Block& block, F4 m, F4 c, F4 p) {
  if constexpr (requires { block.Lanes(m, c, p); }) {
    return block.Lanes(m, c, p);
  } else {
    F4 out;
    for (int l = 0; l < 4; ++l) out[l] = block(m[l], c[l], p[l]);
    return out;
  }
}

// Samples per pass of a kernel: the ramps are laid out first, so the
// blocks then run over independent samples.
constexpr int kMorphPass = 144;

template <class From, class To>
void Morph(const float* __restrict m, float* __restrict c, int n, float p, float dp, float f, float df) {
  const From from;
  const To to;
  float ps[kMorphPass], fs[kMorphPass];
  for (int done = 0; done < n; done += kMorphPass) {
    const int count = n - done < kMorphPass ? n - done : kMorphPass;
    // The ramps are chains of additions; four links per turn of the loop.
    int r = 0;
    for (; r + 4 <= count; r += 4) {
      for (int l = 0; l < 4; ++l) {
        ps[r + l] = p;
        fs[r + l] = f;
        p += dp;
        f += df;
      }
    }
    for (; r < count; ++r) {
      ps[r] = p;
      fs[r] = f;
      p += dp;
      f += df;
    }
    const float* __restrict mm = m + done;
    float* __restrict cc = c + done;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      const F4 m4 = Load4(mm + i), c4 = Load4(cc + i), p4 = Load4(ps + i);
      Store4(cc + i, Lerp4(Lanes(from, m4, c4, p4), Lanes(to, m4, c4, p4), Load4(fs + i)));
    }
    for (; i < count; ++i) cc[i] = Lerp(from(mm[i], cc[i], ps[i]), to(mm[i], cc[i], ps[i]), fs[i]);
  }
}

}  // namespace

float WarpsXfade(float m, float c, float p) { return XfadeBlock{}(m, c, p); }
float WarpsFold(float m, float c, float p) { return FoldBlock{}(m, c, p); }
float WarpsDiodeRing(float m, float c, float p) { return DiodeRingBlock{}(m, c, p); }
float WarpsDigitalRing(float m, float c, float p) { return DigitalRingBlock{}(m, c, p); }
float WarpsBits(float m, float c, float p) { return BitsBlock{}(m, c, p); }
float WarpsComparator(float m, float c, float p) { return ComparatorBlock{}(m, c, p); }

void WarpsXmodKernel(int k, const float* m, float* c, int n, float p, float dp, float f, float df) {
  switch (k <= 0 ? 0 : (k >= kWarpsXmodKernelCount ? kWarpsXmodKernelCount - 1 : k)) {
    case 0: Morph<XfadeBlock, FoldBlock>(m, c, n, p, dp, f, df); break;
    case 1: Morph<FoldBlock, DiodeRingBlock>(m, c, n, p, dp, f, df); break;
    case 2: Morph<DiodeRingBlock, DigitalRingBlock>(m, c, n, p, dp, f, df); break;
    case 3: Morph<DigitalRingBlock, BitsBlock>(m, c, n, p, dp, f, df); break;
    case 4: Morph<BitsBlock, ComparatorBlock>(m, c, n, p, dp, f, df); break;
    default: Morph<ComparatorBlock, ModulatorBlock>(m, c, n, p, dp, f, df); break;
  }
}

}  // namespace fent::warps
