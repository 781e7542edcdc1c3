// MODAL: a struck object of 24 modes. HARMONICS moves the mode spacing from
// compressed through harmonic to stretched (bells, plates), TIMBRE sets the
// brightness of the strike and of the modes, MORPH the decay. Untriggered,
// the object is rubbed by dust. OUT: the resonator; AUX: the excitation.
#pragma once

#include "modules/plaits/dsp/physical/PlaitsModalVoice.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class ModalEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  // Silences the modes and recomputes their amplitudes.
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  PlaitsModalVoice voice_;
  float* work_ = nullptr;  // kPlaitsBlockSize
  float structure_ = 0.0f;  // HARMONICS, smoothed per block so moves glide
};

}  // namespace fent::plaits
