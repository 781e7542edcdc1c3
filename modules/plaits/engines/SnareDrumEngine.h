// ANALOG SNARE: two snares at once. OUT is an analog snare circuit (shell
// modes and snares); AUX a digital snare (detuned sines and noise). HARMONICS
// balances shell and snares, TIMBRE sets the shell's tone on OUT and the
// pitch sweep on AUX, MORPH the decay. Untriggered both hold a steady tone.
#pragma once

#include "modules/plaits/dsp/drums/PlaitsAnalogSnareDrum.h"
#include "modules/plaits/dsp/drums/PlaitsSyntheticSnareDrum.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class SnareDrumEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  PlaitsAnalogSnareDrum analog_;
  PlaitsSyntheticSnareDrum synthetic_;
};

}  // namespace fent::plaits
