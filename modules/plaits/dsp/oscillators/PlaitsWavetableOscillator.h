// Reads a list of integrated single-cycle waves, morphing between
// neighbouring waves, and differentiates the result (two one-pole stages),
// which band-limits it. Adds to its output.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

class PlaitsWavetableOscillator {
 public:
  void Init();
  // waves holds 15 waves; waveform 0..1 moves through them.
  void Render(const int16_t* const* waves, float* out, size_t size, float frequency,
              float amplitude, float waveform);

 private:
  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float amplitude_ = 0.0f;
  float waveform_ = 0.0f;
  float lp_2_ = 0.0f;
  float lp_1_ = 0.0f;
  float previous_ = 0.0f;
};

}  // namespace fent::plaits
