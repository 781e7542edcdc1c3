// A 32-step triangle (levels 0..15 up, 15..0 down), as early game consoles
// made their bass, crossfaded into a smooth triangle as the frequency rises
// (all stepped below 1/64 cycle per sample, all smooth from 2/64). Steps and
// corners are band-limited.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

class PlaitsSteppedTriangleOscillator {
 public:
  void Init();
  void Render(float* out, size_t size, float frequency);

 private:
  float phase_ = 0.0f;
  float next_sample_ = 0.0f;
  int32_t step_ = 0;
  bool rising_corner_pending_ = true;
  float frequency_ = 0.001f;
};

}  // namespace fent::plaits
