// FORMANT GRAIN: OUT is two grainlet oscillators, a window synchronous with
// the note gating a sine at a formant frequency, the second formant shifted
// by HARMONICS (which also lets the carrier bleed through below its middle);
// TIMBRE sets the formant, MORPH the window's shape. AUX is a formant
// oscillator rebuilt twice per cycle. Both pass a DC blocker.
#pragma once

#include "modules/plaits/dsp/oscillators/PlaitsFormantOscillator.h"
#include "modules/plaits/dsp/oscillators/PlaitsGrainletOscillator.h"
#include "modules/plaits/dsp/PlaitsOnePole.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class GrainEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  PlaitsGrainletOscillator grainlet_[2];
  PlaitsFormantOscillator formant_;
  PlaitsOnePole dc_blocker_[2];
};

}  // namespace fent::plaits
