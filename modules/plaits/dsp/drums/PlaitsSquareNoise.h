// Metallic noise from six square waves at inharmonic ratios, counted rather
// than summed: 32-bit phases whose top bits are added up.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

class PlaitsSquareNoise {
 public:
  static constexpr bool kRingModulated = false;

  void Init();
  // f: base frequency in cycles per sample. work_1 and work_2 are not needed.
  void Render(float f, float* work_1, float* work_2, float* out, size_t size);

 private:
  uint32_t phase_[6] = {};
};

}  // namespace fent::plaits
