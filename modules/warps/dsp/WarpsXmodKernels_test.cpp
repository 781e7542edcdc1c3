#include "modules/warps/dsp/WarpsXmodKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace fent::warps {
namespace {

using XmodBlock = float (*)(float, float, float);

// Kernel k written out sample by sample from the public building blocks.
void XmodKernelBySample(int k, const float* m, float* c, int n, float p, float dp, float f, float df) {
  static const XmodBlock kFrom[6] = {WarpsXfade, WarpsFold, WarpsDiodeRing, WarpsDigitalRing, WarpsBits,
                                     WarpsComparator};
  const int kk = k < 0 ? 0 : (k > 5 ? 5 : k);
  for (int i = 0; i < n; ++i) {
    const float from = kFrom[kk](m[i], c[i], p);
    const float to = kk == 5 ? m[i] : kFrom[kk + 1](m[i], c[i], p);
    c[i] = from + f * (to - from);
    p += dp;
    f += df;
  }
}

bool SameSample(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;  // also tells +0 from -0
}

// Every kernel gives exactly what its two blocks give sample by sample,
// whatever the block length, ramp and signal: overshoot past full scale
// (the fold's and the bit crusher's limits), signed zeros and a NaN.
TEST(WarpsXmodKernels, EachKernelIsItsTwoBlocksMorphedSampleBySample) {
  const int lengths[] = {1, 3, 4, 7, 144, 150, 301};
  struct Ramp {
    float p, dp, f, df;
  };
  const Ramp ramps[] = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.2f, 0.001f, 0.9f, -0.002f}, {1.0f, -0.003f, 0.5f, 0.0f}};
  std::vector<float> m(301), c(301);
  for (int i = 0; i < 301; ++i) {
    m[i] = 2.6f * std::sin(0.05f * static_cast<float>(i)) * std::sin(0.0031f * static_cast<float>(i * i));
    c[i] = 1.3f * std::cos(0.17f * static_cast<float>(i));
  }
  m[5] = 0.0f;
  c[5] = -0.0f;
  m[6] = -0.0f;
  c[6] = 0.0f;
  c[40] = 3.0f;
  m[41] = -3.0f;
  m[77] = std::numeric_limits<float>::quiet_NaN();
  for (int k = -1; k <= 6; ++k) {
    for (int n : lengths) {
      for (const Ramp& r : ramps) {
        std::vector<float> fast(c.begin(), c.begin() + n), slow(fast);
        WarpsXmodKernel(k, m.data(), fast.data(), n, r.p, r.dp, r.f, r.df);
        XmodKernelBySample(k, m.data(), slow.data(), n, r.p, r.dp, r.f, r.df);
        for (int i = 0; i < n; ++i) {
          ASSERT_TRUE(SameSample(fast[i], slow[i]))
              << "kernel " << k << " n " << n << " p " << r.p << " sample " << i << ": " << fast[i] << " vs " << slow[i];
        }
      }
    }
  }
}

}  // namespace
}  // namespace fent::warps
