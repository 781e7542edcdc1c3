// The filters' recursions are latency-bound: GCC's straight-line vectorizer
// packs their two states into one register and the shuffles lengthen every
// step, so this file, with the inline filter code it includes, is compiled
// without it (the arithmetic is unchanged).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

#include "modules/plaits/engines/VirtualAnalogVCFEngine.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSoftLimit.h"

namespace fent::plaits {

void VirtualAnalogVCFEngine::Init(PlaitsBufferAllocator*) {
  first_stage_.Init();
  second_stage_.Init();
  oscillator_.Init();
  sub_oscillator_.Init();
  cutoff_ = 0.0f;
  mode_ = 0.0f;
  resonance_ = 0.0f;
  drive_ = 0.0f;
  sub_level_ = 0.0f;
}

VirtualAnalogVCFEngine::FilterControls VirtualAnalogVCFEngine::ComputeFilterControls(
    float harmonics) {
  FilterControls c;
  c.mode = std::clamp(2.6f - 4.0f * harmonics, 0.0f, 1.0f);
  const float x = 2.667f * std::max(std::fabs(harmonics - 0.5f) - 0.125f, 0.0f);
  const float x2 = x * x;
  c.resonance = 48.0f * x2 * x2;
  c.drive = std::max(0.7f - 0.3f * x2, std::min(harmonics + 0.15f, 1.0f));
  return c;
}

void VirtualAnalogVCFEngine::Render(const PlaitsEngineParameters& parameters, float* out,
                                    float* aux, size_t size, bool* already_enveloped) {
  const float morph = parameters.morph;
  const float f0 = PlaitsNoteToFrequency(parameters.note);

  // Saw at and below a quarter of MORPH, square from the middle up, the
  // pulse narrowing again towards the top.
  const float shape = std::clamp(2.0f * morph, 0.5f, 1.0f);
  const float width =
      std::clamp(morph > 0.75f ? 2.5f - 2.0f * morph : 2.0f * morph - 0.5f, 0.5f, 0.98f);
  oscillator_.RenderUnsynced(f0, width, shape, out, size);
  sub_oscillator_.RenderUnsynced(0.501f * f0, 0.5f, 1.0f, aux, size);
  const float sub_level = 5.0f * std::max(std::fabs(morph - 0.5f) - 0.3f, 0.0f);

  const FilterControls controls = ComputeFilterControls(parameters.harmonics);
  const float cutoff = f0 * SemitonesToRatio(120.0f * parameters.timbre - 24.0f);

  PlaitsParameterInterpolator cutoff_ramp(&cutoff_, cutoff, size);
  PlaitsParameterInterpolator mode_ramp(&mode_, controls.mode, size);
  PlaitsParameterInterpolator resonance_ramp(&resonance_, controls.resonance, size);
  PlaitsParameterInterpolator drive_ramp(&drive_, controls.drive, size);
  PlaitsParameterInterpolator sub_level_ramp(&sub_level_, sub_level, size);
  Ramps ramps{cutoff_ramp, resonance_ramp, drive_ramp, mode_ramp, sub_level_ramp};

  // A held note keeps cutoff and resonance still: the filters' coefficients
  // (a tangent and four divisions a sample) are then worked out once.
  const bool still = cutoff_ramp.still() && resonance_ramp.still();
  const bool aux_heard = !parameters.aux_unused;
  if (still) {
    SetFilterCoefficients(first_stage_, second_stage_, std::min(cutoff_ramp.value(), 0.25f),
                          resonance_ramp.value());
    if (aux_heard) {
      Filter<true, true>(ramps, out, aux, size);
    } else {
      Filter<true, false>(ramps, out, aux, size);
    }
  } else if (aux_heard) {
    Filter<false, true>(ramps, out, aux, size);
  } else {
    Filter<false, false>(ramps, out, aux, size);
  }
}

void VirtualAnalogVCFEngine::SetFilterCoefficients(PlaitsSvf& first, PlaitsSvf& second,
                                                   float cutoff, float resonance) {
  const float g = PlaitsTanAccurate(cutoff);
  first.SetCoefficients(g, 1.0f / (resonance + 0.5f));
  second.SetCoefficients(g, 1.0f / (0.5f + 0.025f * resonance));
}

template <bool kStill, bool kAux>
void VirtualAnalogVCFEngine::Filter(Ramps& ramps, float* out, float* aux, size_t size) {
  // Local copies: out and aux cannot alias them, so the filter states stay
  // in registers across the loop.
  PlaitsSvf first_stage = first_stage_;
  PlaitsSvf second_stage = second_stage_;
  for (size_t i = 0; i < size; ++i) {
    if constexpr (!kStill) {
      const float c = std::min(ramps.cutoff.Next(), 0.25f);
      SetFilterCoefficients(first_stage, second_stage, c, ramps.resonance.Next());
    }
    const float drive = ramps.drive.Next();
    const float mode = ramps.mode.Next();
    const float sub = ramps.sub_level.Next();

    const float x = PlaitsSoftLimit((out[i] + aux[i] * sub) * drive);
    const PlaitsSvf::Outputs first = first_stage.Process(x);
    const float y = PlaitsSoftLimit(first.lp * drive);
    const float z = PlaitsSoftLimit(second_stage.ProcessLowPass(y));
    out[i] = y + (z - y) * mode;
    if constexpr (kAux) aux[i] = PlaitsSoftLimit(first.hp * drive);
  }
  first_stage_ = first_stage;
  second_stage_ = second_stage;
}

}  // namespace fent::plaits
