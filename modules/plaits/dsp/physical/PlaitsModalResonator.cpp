/*
 * Computes each mode's fixed amplitude once in Init, then per block turns f0, structure,
 * brightness and damping into coefficients for up to 24 state-variable band-passes and sums their
 * outputs into out. Mode n sits at (n + 1) f0 times a stretch that grows by a stiffness shrinking
 * by 2 or 7 percent per mode. Its Q falls by the loss factor at each step. Filter state lives in
 * groups of four and persists between blocks.
 */
#include "modules/plaits/dsp/physical/PlaitsModalResonator.h"

#include <algorithm>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/dsp/PlaitsTangent.h"
#include "modules/plaits/dsp/physical/PlaitsStiffnessTable.h"

namespace fent::plaits {

void PlaitsModalResonator::Init(int count, float position) {
  mode_count_ = std::clamp(count, 0, kMaxModes);
  // 2 cos(2 pi position) by a parabola per quarter turn, then the cosine
  // recurrence c(n+1) = k c(n) - c(n-1) for the modes' amplitudes.
  float k;
  const float p = position - 0.25f;
  if (p < 0.0f) {
    k = 16.0f * (-p) * (1.0f + 2.0f * p);
  } else if (p > 0.5f) {
    const float q = position - 0.75f;
    k = 16.0f * q * (1.0f - 2.0f * q);
  } else {
    k = -16.0f * p * (1.0f - 2.0f * p);
  }
  // Seeding c(-1) = 0.25 k and c(0) = 0.5 gives c(n) = 0.5 cos(2 pi n position), so each amplitude
  // is 0.125 (1 + cos); at position 0 all are 0.25.
  float previous = 0.25f * k;
  float current = 0.5f;
  for (int n = 0; n < kMaxModes; ++n) {
    amplitudes_[n] = n < mode_count_ ? 0.125f + 0.25f * current : 0.0f;
    const float next = k * current - previous;
    previous = current;
    current = next;
  }
  for (Group& g : groups_) g = Group{};
}

void PlaitsModalResonator::Process(float f0, float structure, float brightness, float damping,
                                   const float* in, float* out, size_t size) {
  float stiffness = PlaitsStiffness(structure);
  // Keeps the third mode at its harmonic pitch as the spacing changes.
  const float stretch_factor = stiffness < 0.0f ? 0.93f : 0.98f;
  f0 /= 1.0f + stiffness + stretch_factor * stiffness;

  const float ratio = SemitonesToRatio(79.7f * damping);
  // Q is 500 at damping 0 and climbs with damping. loss runs from 0.15 at brightness 0 up to 1, so
  // darker settings cut the upper modes' Q faster.
  float q = 500.0f * ratio * ratio;
  const float b = brightness * (1.0f - 0.3f * structure) * (1.0f - 0.3f * damping);
  const float loss = 0.85f * b * (2.0f - b) + 0.15f;

  float harmonic = f0;
  float stretch = 1.0f;
  float g[kMaxModes];
  float r[kMaxModes];
  float h[kMaxModes];
  float amplitude[kMaxModes];
  for (int n = 0; n < mode_count_; ++n) {
    // Frequencies are held below half the sample rate, where the 1 - 2f factor all but silences a
    // mode.
    const float f = std::min(harmonic * stretch, 0.499f);
    g[n] = PlaitsTanAccurate(f);
    r[n] = 1.0f / (1.0f + f * q);
    h[n] = 1.0f / (1.0f + (g[n] + r[n]) * g[n]);
    amplitude[n] = amplitudes_[n] * (1.0f - 2.0f * f);
    stretch += stiffness;
    stiffness *= stretch_factor;
    harmonic += f0;
    q *= loss;
  }

  // Only whole groups run, so a count that is not a multiple of four leaves its last modes silent;
  // e.g. 10 modes play 8.
  for (int group = 0; group < mode_count_ / 4; ++group) {
    const int m = 4 * group;
    float s1[4], s2[4];
    for (int k = 0; k < 4; ++k) {
      s1[k] = groups_[group].state_1[k];
      s2[k] = groups_[group].state_2[k];
    }
    for (size_t i = 0; i < size; ++i) {
      const float x = in[i];
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        const float gk = g[m + k];
        // One trapezoidal state-variable step per lane; bp, the band-pass output, is weighted into
        // sum and updates both states.
        const float v = (x - (gk + r[m + k]) * s1[k] - s2[k]) * h[m + k] * gk;
        const float bp = v + s1[k];
        sum += amplitude[m + k] * bp;
        s2[k] += 2.0f * gk * bp;
        s1[k] = bp + v;
      }
      out[i] += sum;
    }
    for (int k = 0; k < 4; ++k) {
      groups_[group].state_1[k] = s1[k];
      groups_[group].state_2[k] = s2[k];
    }
  }
}

}  // namespace fent::plaits
