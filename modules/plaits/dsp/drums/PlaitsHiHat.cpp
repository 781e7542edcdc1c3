/*
 * Renders a hi-hat block in passes over out. The metallic source fills the block, a band-pass
 * colours it and clocked noise is blended in. An envelope or sustain VCA then shapes the result,
 * and a high-pass at the colouring filter's frequency finishes it. The noise type selects the
 * filter damping and the VCA law at compile time through its kRingModulated flag, and both types
 * are instantiated here.
 */
#include "modules/plaits/dsp/drums/PlaitsHiHat.h"

#include <algorithm>
#include <cmath>

#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {

template <typename MetallicNoise>
void PlaitsHiHat<MetallicNoise>::Init() {
  envelope_ = 0.0f;
  noise_clock_ = 0.0f;
  noise_sample_ = 0.0f;
  sustain_gain_ = 0.0f;
  metallic_noise_.Init();
  colouration_.Init();
  high_pass_.Init();
}

template <typename MetallicNoise>
void PlaitsHiHat<MetallicNoise>::Render(bool sustain, bool strike, float accent, float f0,
                                        float tone, float decay, float noisiness,
                                        float* work_1, float* work_2, float* out, size_t size) {
  constexpr bool kRingMod = MetallicNoise::kRingModulated;
  // Both decays lengthen as decay rises; the ring-mod VCA switches from the first to the second
  // once the envelope is at or below 0.5.
  const float envelope_decay = 1.0f - 0.003f * SemitonesToRatio(-decay * 84.0f);
  const float cut_decay = 1.0f - 0.0025f * SemitonesToRatio(-decay * 36.0f);

  // Strike level: 2.0 at full accent and zero decay, down to 0.45 at no accent and full decay.
  if (strike) envelope_ = (2.0f - 0.5f * decay) * (0.3f + 0.7f * accent);

  metallic_noise_.Render(2.0f * f0, work_1, work_2, out, size);

  // Colour the metallic noise.
  const float cutoff =
      std::clamp(0.003125f * SemitonesToRatio(72.0f * tone), 0.0f, 0.33333334f);
  // Cutoff spans six octaves, from 0.003125 at tone 0 to 0.2 at tone 1, so the one-third clamp is
  // not reached; g is reused for the final high-pass.
  const float g = PlaitsTanFiveTerm(cutoff);
  colouration_.SetCoefficients(g, kRingMod ? 1.0f : 1.0f / (3.0f + 3.0f * tone));
  for (size_t i = 0; i < size; ++i) out[i] = colouration_.ProcessBandPass(out[i]);

  // Blend in clocked noise.
  const float noise_mix = noisiness * noisiness;
  // Clock of the held noise: 32·f0 at noisiness 0, falling to 16·f0 at 1, never above half the
  // sample rate.
  const float clock = std::clamp(f0 * (32.0f - 16.0f * noise_mix), 0.0f, 0.5f);
  for (size_t i = 0; i < size; ++i) {
    noise_clock_ += clock;
    if (noise_clock_ >= 1.0f) {
      noise_clock_ -= 1.0f;
      noise_sample_ = SharedRandomState::GetFloat() - 0.5f;
    }
    // Crossfades by noisiness squared, so the held noise dominates only near the top of the range.
    out[i] += noise_mix * (noise_sample_ - out[i]);
  }

  PlaitsParameterInterpolator sustain_gain(&sustain_gain_, accent * decay, size);
  for (size_t i = 0; i < size; ++i) {
    const float gain = sustain_gain.Next();
    if constexpr (kRingMod) {
      envelope_ *= envelope_ > 0.5f ? envelope_decay : cut_decay;
      out[i] *= sustain ? gain : envelope_;
    } else {
      envelope_ *= envelope_decay;
      // Positive swings pass hard, negative ones faintly, then saturate.
      float s = out[i] * (out[i] > 0.0f ? 4.0f : 0.1f);
      s = s / (1.0f + std::fabs(s));
      // The 0.1 offset adds a constant bias that scales with the VCA level.
      out[i] = (s + 0.1f) * (sustain ? gain : envelope_);
    }
  }

  high_pass_.SetCoefficients(g, 2.0f);
  for (size_t i = 0; i < size; ++i) out[i] = high_pass_.ProcessHighPass(out[i]);
}

// Explicit instantiations for both noise sources; they match the extern declarations, so Render's
// body can stay in this file.
template class PlaitsHiHat<PlaitsSquareNoise>;
template class PlaitsHiHat<PlaitsRingModNoise>;

}  // namespace fent::plaits
