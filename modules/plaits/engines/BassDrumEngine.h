// ANALOG KICK: two kick drums at once. OUT is an analog kick circuit with an
// overdrive; AUX a digital kick with click and attack noise. HARMONICS sets
// the pitch sweep and drive, TIMBRE the brightness, MORPH the decay.
// Untriggered both hold a steady tone.
#pragma once

#include "modules/plaits/dsp/drums/PlaitsAnalogBassDrum.h"
#include "modules/plaits/dsp/drums/PlaitsSyntheticBassDrum.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class BassDrumEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // The overdrive's gains for drive 0.5 (clean) .. 1 (hard).
  struct OverdriveGains {
    float pre;
    float post;
  };
  static OverdriveGains Overdrive(float drive);

 private:
  PlaitsAnalogBassDrum analog_;
  PlaitsSyntheticBassDrum synthetic_;
  float pre_gain_ = 0.0f;
  float post_gain_ = 0.0f;
};

}  // namespace fent::plaits
