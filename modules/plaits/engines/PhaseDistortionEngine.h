// PHASE DIST: a sine read through a distorted phase, the carrier's phase
// plus a skewed triangle at a second frequency. OUT: the triangle hard-synced
// to the carrier and windowed so the phase stays continuous at each cycle (a
// resonant sweep); AUX: the triangle free running (plain phase modulation).
// HARMONICS sets the modulator's ratio, TIMBRE the depth, MORPH the skew.
// Both run at twice the rate and are averaged down.
#pragma once

#include "modules/plaits/dsp/PlaitsVariableShapeOscillator.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class PhaseDistortionEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  struct Controls {
    float carrier;    // cycles per oversampled sample
    float modulator;  // cycles per oversampled sample, at most 0.25
    float pulse_width;
    float amount;
  };
  static Controls ComputeControls(const PlaitsEngineParameters& parameters);

 private:
  PlaitsVariableShapeOscillator shaper_;    // synced: OUT
  PlaitsVariableShapeOscillator modulator_;  // free running: AUX
  float* work_ = nullptr;                    // 4 x kPlaitsBlockSize floats
};

}  // namespace fent::plaits
