/*
 * Init sets parameters and filter states to defaults. Process first recomputes every mode's
 * coefficients from the current parameters, then runs the excitation through the band-passes in
 * pairs. Each mode's output is weighted by a pickup amount from a recurrence on the ramped
 * position, and the even modes go to out, the odd modes to aux.
 */
#include "modules/rings/RingsModalResonator.h"

#include <cmath>

#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsModeSeries.h"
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
  // The first mode's quality is 500 times the table value at damping; the series must be stepped
  // from mode 0 upward.
  RingsModeSeries series(frequency, structure, brightness, 500.0f * TableRead(QTable(), damping, kTableSize));
  int in_use = 0;
  for (int i = 0; i < mode_count_; ++i) {
    float p, r;
    // Modes above the limit still get coefficients, with the partial held at 0.49.
    if (series.Next(i, p, r)) in_use = i + 1;
    const float g = TanAccurate(p);
    partial_[i] = p;
    g_[i] = g;
    r_[i] = r;
    h_[i] = 1.0f / (1.0f + g * (g + r));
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
  // For example n 5 gives three pairs; the cap keeps m + 1 below mode_count_.
  if (2 * pairs > mode_count_) pairs = mode_count_ / 2;
  for (int j = 0; j < size; ++j) {
    pos += step;
    const float c = ParabolicCosine(pos);
    const float x = excitation[j] * 0.125f;
    // Each step of a_next = c·a − a_prev gives the next mode's pickup weight.
    float a_prev = 0.25f * c;
    float a = 0.5f;
    float sum_even = 0.0f;
    float sum_odd = 0.0f;
    for (int m = 0; m < 2 * pairs; m += 2) {
      sum_even += ModeBandPass(x, g_[m], r_[m], h_[m], s1_[m], s2_[m]) * (a + 0.5f);
      float a_next = c * a - a_prev;
      a_prev = a;
      a = a_next;
      sum_odd += ModeBandPass(x, g_[m + 1], r_[m + 1], h_[m + 1], s1_[m + 1], s2_[m + 1]) * (a + 0.5f);
      a_next = c * a - a_prev;
      a_prev = a;
      a = a_next;
    }
    out[j] = sum_even;
    aux[j] = sum_odd;
  }
  // After Init, the first block ramps from 0.
  previous_position_ = target;
}

}  // namespace fent::rings
