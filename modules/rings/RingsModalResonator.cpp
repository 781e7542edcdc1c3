#include "modules/rings/RingsModalResonator.h"

#include <cmath>

#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsTables.h"

namespace fent::rings {

void RingsModalResonator::Init() {
  frequency = 220.0f / 48000.0f;
  structure = 0.25f;
  brightness = 0.5f;
  position = 0.999f;
  damping = 0.3f;
  previous_position_ = 0.0f;
  mode_count_ = kMaxModes;
  for (int i = 0; i < kMaxModes; ++i) {
    g_[i] = 0.03142751f;
    r_[i] = 0.01f;
    h_[i] = 0.99869967f;
    s1_[i] = s2_[i] = 0.0f;
    partial_[i] = 0.0f;
  }
}

int RingsModalResonator::ComputeFilters() {
  if (mode_count_ <= 0) return 0;
  const float s = Clamp(structure, 0.0f, 1.0f);
  float q = 500.0f * TableRead(QTable(), damping, kTableSize);
  float stiffness = TableRead(StiffnessTable(), s, kTableSize);
  const int n = mode_count_;
  const float loss_rate = 0.1f * s * (2.0f - s);
  const float u = 1.0f - s;
  const float u2 = u * u;
  const float u4 = u2 * u2;
  const float o = brightness * (1.0f - 0.2f * u4 * u4);
  float t = 0.15f + 0.85f * o * (2.0f - o);
  const float f0 = frequency;
  float stretch = 1.0f;
  int in_use = 0;
  for (int i = 0; i < n; ++i) {
    float p = static_cast<float>(i + 1) * f0 * stretch;
    if (p < 0.49f) {
      in_use = i + 1;
    } else {
      p = 0.49f;
    }
    if (!(p > 0.0f)) p = 0.0f;  // a NaN frequency leaves the mode closed
    partial_[i] = p;
    const float g = TanAccurate(p);
    const float r = 1.0f / (1.0f + p * q);
    g_[i] = g;
    r_[i] = r;
    h_[i] = 1.0f / (1.0f + g * (g + r));
    stretch += stiffness;
    stiffness *= stiffness < 0.0f ? 0.93f : 0.98f;
    t += loss_rate * (1.0f - t);
    q *= t;
  }
  return in_use;
}

void RingsModalResonator::Process(const float* excitation, float* out, float* aux, int size) {
  const int n = ComputeFilters();
  if (size <= 0) return;
  const float target = Clamp(position, 0.0f, 1.0f);
  const float step = (target - previous_position_) / static_cast<float>(size);
  float pos = previous_position_;
  // Modes run in pairs; an odd count also runs the next mode.
  int pairs = (n + 1) / 2;
  if (2 * pairs > mode_count_) pairs = mode_count_ / 2;
  for (int j = 0; j < size; ++j) {
    pos += step;
    const float c = ParabolicCosine(pos);
    const float x = excitation[j] * 0.125f;
    float a_prev = 0.25f * c;
    float a = 0.5f;
    float sum_even = 0.0f;
    float sum_odd = 0.0f;
    for (int m = 0; m < 2 * pairs; m += 2) {
      {
        const float g = g_[m];
        const float hp = h_[m] * (x - (g + r_[m]) * s1_[m] - s2_[m]);
        const float bp = g * hp + s1_[m];
        s1_[m] = bp + g * hp;
        s2_[m] += 2.0f * g * bp;
        sum_even += bp * (a + 0.5f);
      }
      float a_next = c * a - a_prev;
      a_prev = a;
      a = a_next;
      {
        const int k = m + 1;
        const float g = g_[k];
        const float hp = h_[k] * (x - (g + r_[k]) * s1_[k] - s2_[k]);
        const float bp = g * hp + s1_[k];
        s1_[k] = bp + g * hp;
        s2_[k] += 2.0f * g * bp;
        sum_odd += bp * (a + 0.5f);
      }
      a_next = c * a - a_prev;
      a_prev = a;
      a = a_next;
    }
    out[j] = sum_even;
    aux[j] = sum_odd;
  }
  previous_position_ = target;
}

}  // namespace fent::rings
