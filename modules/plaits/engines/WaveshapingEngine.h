// WAVESHAPER: a triangle of variable slope through a blend of shaping curves
// and a wavefolder. HARMONICS picks the curve, TIMBRE drives the folder,
// MORPH skews the triangle. OUT: the folded signal; AUX: a sine of the
// triangle blended into the second fold. High notes lose shaping and folding
// first, so they do not alias.
#pragma once

#include "modules/plaits/dsp/PlaitsOscillator.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class WaveshapingEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // 1 while f0 x factor stays below 0.5 / order, falling as a cube to 0 at
  // f0 x factor = 0.5.
  static float AntiAliasGain(float f0, float factor, float order);
  // The fold (second = false) or the second fold, read at index 0..1.
  static float Fold(float index, bool second);

 private:
  PlaitsOscillator slope_;
  PlaitsOscillator triangle_;
  float shape_ = 0.0f;
  float folder_gain_ = 0.0f;
  float overtone_gain_ = 0.0f;
};

}  // namespace fent::plaits
