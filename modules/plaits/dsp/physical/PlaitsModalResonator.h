// A bank of up to 24 band-pass modes over the harmonic series of f0, their
// spacing compressed or stretched by the stiffness, their decay and the loss
// of the upper modes set by damping and brightness. Modes run four at a time
// with the same arithmetic on four lanes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

class PlaitsModalResonator {
 public:
  static constexpr int kMaxModes = 24;

  // count modes; position 0..1 shapes the modes' amplitudes like the strike
  // point along a string (0.125 (1 + cos(2 pi n position))). Silences the modes.
  void Init(int count, float position);
  // Adds the resonator's response to in into out.
  void Process(float f0, float structure, float brightness, float damping, const float* in,
               float* out, size_t size);

  float amplitude(int n) const { return amplitudes_[n]; }

 private:
  struct Group {
    float state_1[4];
    float state_2[4];
  };
  int32_t mode_count_ = 0;
  float amplitudes_[kMaxModes] = {};
  Group groups_[kMaxModes / 4] = {};
};

}  // namespace fent::plaits
