// The partials of a modal bank, one mode after the other: each is a harmonic
// of the fundamental stretched by the structure's stiffness, and each loses
// a little more of its quality than the one below it, the more so the darker
// the brightness. Shared by the rings and elements modal resonators.
#pragma once

#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsTables.h"

namespace fent::rings {

class RingsModeSeries {
 public:
  // q: the quality of the first mode.
  RingsModeSeries(float frequency, float structure, float brightness, float q)
      : frequency_(frequency), q_(q) {
    const float s = Clamp(structure, 0.0f, 1.0f);
    stiffness_ = TableRead(StiffnessTable(), s, kTableSize);
    loss_rate_ = 0.1f * s * (2.0f - s);
    const float u = 1.0f - s;
    const float u2 = u * u;
    const float u4 = u2 * u2;
    const float o = brightness * (1.0f - 0.2f * u4 * u4);
    loss_ = 0.15f + 0.85f * o * (2.0f - o);
  }

  // The partial of mode i (cycles per sample, held to 0.49) and its damping
  // r = 1 / (1 + p q); true when it lies below 0.49 before the limit. Then
  // moves on to mode i + 1.
  bool Next(int i, float& partial, float& r) {
    float p = static_cast<float>(i + 1) * frequency_ * stretch_;
    const bool in_range = p < 0.49f;
    if (!in_range) p = 0.49f;
    if (!(p > 0.0f)) p = 0.0f;  // a NaN frequency leaves the mode closed
    partial = p;
    r = 1.0f / (1.0f + p * q_);
    stretch_ += stiffness_;
    stiffness_ *= stiffness_ < 0.0f ? 0.93f : 0.98f;
    loss_ += loss_rate_ * (1.0f - loss_);
    q_ *= loss_;
    return in_range;
  }

 private:
  float frequency_;
  float q_;
  float stiffness_;
  float loss_rate_;
  float loss_;
  float stretch_ = 1.0f;
};

// One band-pass step of a mode; returns the band-pass output.
inline float ModeBandPass(float x, float g, float r, float h, float& s1, float& s2) {
  const float hp = h * (x - (g + r) * s1 - s2);
  const float bp = g * hp + s1;
  s1 = bp + g * hp;
  s2 += 2.0f * g * bp;
  return bp;
}

}  // namespace fent::rings
