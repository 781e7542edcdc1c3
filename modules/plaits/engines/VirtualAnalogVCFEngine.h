// CLASSIC VCF: a variable-shape oscillator with a square sub-oscillator into
// a driven two-stage state-variable filter. HARMONICS sets resonance, drive
// and which stage is heard, TIMBRE the cutoff, MORPH the oscillator shape and
// the sub level. OUT: low-pass; AUX: the first stage's high-pass.
#pragma once

#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSvf.h"
#include "modules/plaits/dsp/PlaitsVariableShapeOscillator.h"

namespace fent::plaits {

class VirtualAnalogVCFEngine : public Engine {
 public:
  struct FilterControls {
    float mode;       // 0: first stage heard, 1: second stage
    float resonance;  // 0..48
    float drive;
  };

  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Resonance rises away from the middle of HARMONICS; the second stage is
  // heard below 0.4 and the first above 0.65.
  static FilterControls ComputeFilterControls(float harmonics);

 private:
  struct Ramps {
    PlaitsParameterInterpolator& cutoff;
    PlaitsParameterInterpolator& resonance;
    PlaitsParameterInterpolator& drive;
    PlaitsParameterInterpolator& mode;
    PlaitsParameterInterpolator& sub_level;
  };
  static void SetFilterCoefficients(PlaitsSvf& first, PlaitsSvf& second, float cutoff,
                                    float resonance);
  // kStill: the coefficients are already set for the whole block; kAux: the
  // first stage's high-pass is written to aux.
  template <bool kStill, bool kAux>
  void Filter(Ramps& ramps, float* out, float* aux, size_t size);

  PlaitsSvf first_stage_;
  PlaitsSvf second_stage_;
  PlaitsVariableShapeOscillator oscillator_;
  PlaitsVariableShapeOscillator sub_oscillator_;
  float cutoff_ = 0.0f;
  float mode_ = 0.0f;
  float resonance_ = 0.0f;
  float drive_ = 0.0f;
  float sub_level_ = 0.0f;
};

}  // namespace fent::plaits
