#include "modules/plaits/dsp/drums/PlaitsRingModNoise.h"

#include <cstring>

namespace fent::plaits {

void PlaitsRingModNoise::Init() {
  for (PlaitsOscillator& o : oscillator_) o.Init();
}

void PlaitsRingModNoise::Render(float f, float* work_1, float* work_2, float* out, size_t size) {
  // 200 Hz against 7530 Hz, 510 against 8075, 730 against 10500 (at 48 kHz)
  // when the note is high; lower notes pull them all down.
  constexpr float kPairs[3][2] = {
      {0.004166667f, 0.156875f}, {0.010625f, 0.16822916f}, {0.015208334f, 0.21875f}};
  const float ratio = f / (f + 0.01f);
  std::memset(out, 0, size * sizeof(float));
  for (int p = 0; p < 3; ++p) {
    oscillator_[2 * p].RenderPulse(kPairs[p][0] * ratio, 0.5f, work_1, size);
    oscillator_[2 * p + 1].RenderSaw(kPairs[p][1] * ratio, work_2, size);
    for (size_t i = 0; i < size; ++i) out[i] += work_1[i] * work_2[i];
  }
}

}  // namespace fent::plaits
