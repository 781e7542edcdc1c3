// STRING MACH: the four notes of the chord HARMONICS selects on divide-down
// organ oscillators, MORPH choosing the registration; two notes to each
// channel, each channel through a low-pass whose cutoff TIMBRE sets, then a
// stereo ensemble that TIMBRE's distance from the middle brings in.
#pragma once

#include "modules/plaits/dsp/PlaitsChordBank.h"
#include "modules/plaits/dsp/chords/PlaitsEnsemble.h"
#include "modules/plaits/dsp/oscillators/PlaitsStringSynthOscillator.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class StringMachineEngine : public Engine {
 public:
  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  struct LowPass {
    float frequency = 0.0f;
    float damping = 1.0f;
    float lp = 0.0f;
    float bp = 0.0f;
    float Process(float in) {
      lp += frequency * bp;
      bp += frequency * (in - damping * bp - lp);
      return lp;
    }
  };

  PlaitsChordBank chords_;
  PlaitsEnsemble ensemble_;
  PlaitsStringSynthOscillator divide_down_[4];
  LowPass filter_[2];
  float morph_ = 0.0f;
};

}  // namespace fent::plaits
