// Twelve consecutive harmonics of one phase, summed with their own levels:
// one sine read, then a recurrence (2 s x current - previous) for each
// further harmonic. Harmonics at or above half the rate fall silent; the
// frequency and the twelve levels ramp across each block.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsHarmonicOscillatorBank {
 public:
  static constexpr int kHarmonics = 12;

  void Init();
  // Harmonics 1..12 written into out.
  void RenderHarmonics1To12(float f0, const float* amplitudes, float* out, size_t size);
  // Harmonics 13..24 added to out.
  void RenderHarmonics13To24(float f0, const float* amplitudes, float* out, size_t size);

 private:
  template <int kFirst>
  void Render(float f0, const float* amplitudes, float* out, size_t size);

  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float amplitudes_[kHarmonics] = {};
};

}  // namespace fent::plaits
