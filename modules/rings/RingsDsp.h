// Small signal-processing pieces the rings and elements resonators share:
// the state-variable filter step, the tangent approximations that set its
// cutoff, a parabolic cosine and reads of the 257-entry lookup tables.
#pragma once

#include <cmath>

namespace fent::rings {

constexpr float kPi = 3.14159265358979323846f;

// Frequency (cycles per sample) to filter coefficient: cheap tangent of pi*f,
// good enough below about 0.25.
inline float TanCheap(float f) { return f * (kPi + 11.583945f * f * f); }
// The more accurate one the modal banks use (up to 0.49).
inline float TanAccurate(float f) {
  const float f2 = f * f;
  return f * (kPi + f2 * (10.108046f + f2 * 55.787388f));
}

// Two-integrator state-variable filter with the coefficients g (cutoff),
// r (damping, 1/Q) and h = 1 / (1 + g (g + r)).
struct RingsSvf {
  float g = 0.03142751f;
  float r = 0.01f;
  float h = 0.99869967f;
  float s1 = 0.0f;
  float s2 = 0.0f;

  void Set(float g_in, float r_in) {
    g = g_in;
    r = r_in;
    h = 1.0f / (1.0f + g * (g + r));
  }
  void Reset() {
    *this = RingsSvf{};
  }
  // One step; writes the three outputs.
  inline void Step(float x, float& lp, float& bp, float& hp) {
    hp = h * (x - (g + r) * s1 - s2);
    const float ga = g * hp;
    bp = ga + s1;
    const float gb = g * bp;
    lp = gb + s2;
    s1 = bp + ga;
    s2 = lp + gb;
  }
  inline float LowPass(float x) {
    float lp, bp, hp;
    Step(x, lp, bp, hp);
    return lp;
  }
  inline float BandPass(float x) {
    float lp, bp, hp;
    Step(x, lp, bp, hp);
    return bp;
  }
  void LowPassBlock(float* x, int size) {
    for (int i = 0; i < size; ++i) x[i] = LowPass(x[i]);
  }
};

// About 2 cos(2 pi x) for x in 0..1, from two parabolas.
inline float ParabolicCosine(float x) {
  float b = x - 0.25f;
  float s = -16.0f;
  if (b < 0.0f || b > 0.5f) {
    b = b < 0.0f ? -b : x - 0.75f;
    s = 16.0f;
  }
  return s * b * (1.0f - 2.0f * b);
}

// Linear read of a table of size + 1 entries at x * size. x is held to
// 0..1 (NaN reads as 0), so x = 1 reads the last entry and never past it.
inline float TableRead(const float* table, float x, int size) {
  if (!(x > 0.0f)) x = 0.0f;
  if (x > 1.0f) x = 1.0f;
  const float p = x * static_cast<float>(size);
  int i = static_cast<int>(p);
  if (i > size - 1) i = size - 1;
  const float f = p - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

// Linear read of a table at a fractional index held to 0..last.
inline float TableReadIndex(const float* table, float index, int last) {
  if (!(index > 0.0f)) index = 0.0f;
  const float top = static_cast<float>(last);
  if (index > top) index = top;
  int i = static_cast<int>(index);
  if (i > last - 1) i = last - 1;
  const float f = index - static_cast<float>(i);
  return table[i] + (table[i + 1] - table[i]) * f;
}

inline float Clamp(float x, float lo, float hi) {
  if (!(x >= lo)) return lo;  // NaN reads as the lower bound
  return x > hi ? hi : x;
}

}  // namespace fent::rings
