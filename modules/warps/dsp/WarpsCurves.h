// Shaping curves shared by the cross-modulation kernels and the frequency
// shifter: a constant-power crossfade pair with flat ends, and a
// wave-folding curve. Built once on first use (WarpsModulator::Init touches
// them before audio starts).
#pragma once

namespace fent::warps {

constexpr int kWarpsCrossfadeSize = 257;
constexpr int kWarpsFoldSize = 4097;

// Rises from 0 to 1/sqrt(2); flat over entries 0..4 and 252..256.
const float* WarpsCrossfadeUp();
// The mirror image: entry i is Up[257 - i] for i >= 1, entry 0 is 1/sqrt(2).
const float* WarpsCrossfadeDown();
// A folding curve over u = -2048..2048 at entry 2048 + u.
const float* WarpsFoldTable();

// A 257-entry curve read at p * 256 with linear interpolation; p is held to
// 0..1 (NaN reads as 0), and p = 1 gives the last entry.
inline float WarpsCurveAt(const float* table, float p) {
  if (!(p > 0.0f)) p = 0.0f;
  if (p > 1.0f) p = 1.0f;
  const float x = p * 256.0f;
  int i = static_cast<int>(x);
  if (i > 255) i = 255;
  const float f = x - static_cast<float>(i);
  return table[i] + f * (table[i + 1] - table[i]);
}

// The fold curve at u (entry 2048 + trunc(u), the fraction taken toward the
// centre for negative u). u is held inside the table: overshoot past the
// ends reads the end segments instead of memory beyond them.
inline float WarpsFoldAt(const float* fold, float u) {
  constexpr float kTop = 2047.9998f;
  if (!(u > -2048.0f)) u = -2048.0f;
  if (u > kTop) u = kTop;
  const int whole = static_cast<int>(u);
  const float f = u - static_cast<float>(whole);
  const int i = 2048 + whole;
  return fold[i] + f * (fold[i + 1] - fold[i]);
}

}  // namespace fent::warps
