// A hi-hat: metallic noise coloured by a band-pass, blended with clocked
// noise, through a VCA and a high-pass. Two flavours share the chain:
// square-wave noise with a resonant band-pass and an asymmetric, saturating
// VCA (PlaitsSquareNoiseHiHat), and ring-modulated noise with a gentle
// band-pass and a linear VCA whose decay speeds up halfway down
// (PlaitsRingModHiHat). Sustained, both hold accent x decay.
#pragma once

#include <cstddef>

#include "modules/plaits/dsp/PlaitsSvf.h"
#include "modules/plaits/dsp/drums/PlaitsRingModNoise.h"
#include "modules/plaits/dsp/drums/PlaitsSquareNoise.h"

namespace fent::plaits {

template <typename MetallicNoise>
class PlaitsHiHat {
 public:
  void Init();
  // tone: filter cutoff 0..1; noisiness: blend towards clocked noise.
  // work_1, work_2: size floats each.
  void Render(bool sustain, bool strike, float accent, float f0, float tone, float decay,
              float noisiness, float* work_1, float* work_2, float* out, size_t size);

  float envelope() const { return envelope_; }

 private:
  float envelope_ = 0.0f;
  float noise_clock_ = 0.0f;
  float noise_sample_ = 0.0f;
  float sustain_gain_ = 0.0f;
  MetallicNoise metallic_noise_;
  PlaitsSvf colouration_;
  PlaitsSvf high_pass_;
};

using PlaitsSquareNoiseHiHat = PlaitsHiHat<PlaitsSquareNoise>;
using PlaitsRingModHiHat = PlaitsHiHat<PlaitsRingModNoise>;

extern template class PlaitsHiHat<PlaitsSquareNoise>;
extern template class PlaitsHiHat<PlaitsRingModNoise>;

}  // namespace fent::plaits
