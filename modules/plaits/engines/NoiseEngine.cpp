/*
 * Filters clocked noise into two outputs. Two noise sources share one sync and clock, the second
 * clocked faster or slower by f1 / f0. Cutoffs, resonance and the filter mode are stored between
 * blocks and ramped to new targets across each block. Both outputs are written per sample: OUT
 * from a three-way mix of one state-variable filter, and AUX from two band-passes.
 */
#include "modules/plaits/engines/NoiseEngine.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {

void NoiseEngine::Init(PlaitsBufferAllocator* allocator) {
  noise_[0].Init();
  noise_[1].Init();
  multimode_.Init();
  band_pass_0_.Init();
  band_pass_1_.Init();
  f0_ = f1_ = q_ = mode_ = 0.0f;
  // May be null; the second band-pass then gets zero input.
  second_input_ = allocator->Allocate<float>(kPlaitsBlockSize);
}

float NoiseEngine::Resonance(float morph) { return 0.5f * SemitonesToRatio(120.0f * morph); }

float NoiseEngine::ClockFrequency(float timbre, bool triggered) {
  // With the trigger patched the range starts 24 semitones lower. TIMBRE 1 always reaches note
  // 128.
  const float lowest = triggered ? -24.0f : 0.0f;
  return PlaitsNoteToFrequency(lowest + (128.0f - lowest) * timbre);
}

void NoiseEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                         size_t size, bool*) {
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  // The second cutoff sits -24 to +24 semitones around the note as HARMONICS goes 0 to 1.
  const float f1 = PlaitsNoteToFrequency(parameters.note + 48.0f * parameters.harmonics - 24.0f);
  const float clock =
      ClockFrequency(parameters.timbre, (parameters.trigger & kTriggerUnpatched) == 0);
  const float q = Resonance(parameters.morph);
  const bool sync = (parameters.trigger & kTriggerRisingEdge) != 0;

  // aux holds the first source until it is overwritten sample by sample.
  noise_[0].Render(sync, clock, aux, size);
  if (second_input_ != nullptr) {
    // The second source's clock is scaled by the ratio f1 bears to f0.
    noise_[1].Render(sync, clock * f1 / f0, second_input_, size);
  }

  // Each ramp starts from the value the previous block ended on.
  PlaitsParameterInterpolator f0_ramp(&f0_, f0, size);
  PlaitsParameterInterpolator f1_ramp(&f1_, f1, size);
  PlaitsParameterInterpolator q_ramp(&q_, q, size);
  PlaitsParameterInterpolator mode_ramp(&mode_, parameters.harmonics, size);
  for (size_t i = 0; i < size; ++i) {
    const float fa = f0_ramp.Next();
    const float fb = f1_ramp.Next();
    const float qi = q_ramp.Next();
    const float m = mode_ramp.Next();
    const float ga = PlaitsTanFiveTerm(fa);
    const float gb = PlaitsTanFiveTerm(fb);
    // Damping is the reciprocal of q: 0.5 gives 2, and 512 gives about 0.002.
    const float r = 1.0f / qi;
    multimode_.SetCoefficients(ga, r);
    band_pass_0_.SetCoefficients(ga, r);
    band_pass_1_.SetCoefficients(gb, r);

    // Keeps the resonant peaks in range as q and the cutoff rise.
    const float gain = 1.0f / std::sqrt((20.0f + 40.0f * qi) * fa);
    const float x1 = aux[i] * gain;
    const float x2 = second_input_ != nullptr ? second_input_[i] * gain : 0.0f;

    const PlaitsSvf::Outputs o = multimode_.Process(x1);
    // m 0 gives low-pass only, 0.5 band-pass only, and 1 high-pass at -1. At m 0.25, low-pass and
    // band-pass each get 0.5.
    const float lp_gain = std::max(1.0f - 2.0f * m, 0.0f);
    const float bp_gain = 1.0f - 2.0f * std::fabs(m - 0.5f);
    const float hp_gain = std::min(1.0f - 2.0f * m, 0.0f);  // negative: OUT is -hp at the top
    out[i] = o.lp * lp_gain + o.bp * bp_gain + o.hp * hp_gain;
    // x1 was read from aux[i] above, so overwriting it in place is fine.
    aux[i] = band_pass_0_.ProcessBandPass(x1) + band_pass_1_.ProcessBandPass(x2);
  }
}

}  // namespace fent::plaits
