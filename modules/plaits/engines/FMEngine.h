// 2-OP FM: two sine operators with feedback, run at four times the rate and
// decimated. HARMONICS picks the modulator's ratio, TIMBRE the index, MORPH
// the feedback (below the middle it bends the modulator's frequency, above
// it phase-modulates the modulator). OUT: the carrier; AUX: a sub-oscillator
// an octave down, phase-modulated by the carrier.
#pragma once

#include <cstdint>

#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class FMEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  struct Targets {
    float carrier_frequency;    // cycles per inner step (a quarter sample)
    float modulator_frequency;  // cycles per inner step
    float amount;
    float feedback;  // -1..1
  };
  static Targets ComputeTargets(const PlaitsEngineParameters& parameters);

 private:
  uint32_t carrier_phase_ = 0;
  uint32_t modulator_phase_ = 0;
  uint32_t sub_phase_ = 0;
  float carrier_frequency_ = 0.0f;
  float modulator_frequency_ = 0.0f;
  float amount_ = 0.0f;
  float feedback_ = 0.0f;
  float previous_sample_ = 0.0f;
  // Partial sums of the next output, OUT and AUX.
  float out_carry_ = 0.0f;
  float aux_carry_ = 0.0f;
};

}  // namespace fent::plaits
