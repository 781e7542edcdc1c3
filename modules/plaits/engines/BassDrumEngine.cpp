/*
 * Each call renders the analog kick into out, passes out through a soft-clip overdrive whose gains
 * ramp from the previous block's values, then renders the synthetic kick into aux. HARMONICS is
 * split in quarters for the analog kick and in halves for the synthetic one.
 */
#include "modules/plaits/engines/BassDrumEngine.h"

#include <algorithm>

#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"
#include "modules/plaits/dsp/PlaitsSoftLimit.h"

namespace fent::plaits {

void BassDrumEngine::Init(PlaitsBufferAllocator*) {
  analog_.Init();
  synthetic_.Init();
  pre_gain_ = 0.0f;
  post_gain_ = 0.0f;
}

// pre rises from 0.375 at drive 0.5 to 24 at drive 1; post is the reciprocal of the soft-limited
// blend of 0.33 and pre, weighted d(2 - d), which is 0.75 at drive 0.5 and 1 at drive 1.
BassDrumEngine::OverdriveGains BassDrumEngine::Overdrive(float drive) {
  const float d = drive;
  const float d2 = d * d;
  const float pre = 0.5f * d + (24.0f * d2 * d2 * d - 0.5f * d) * d2;
  const float post = 1.0f / PlaitsSoftLimit(0.33f + d * (2.0f - d) * (pre - 0.33f));
  return {pre, post};
}

void BassDrumEngine::Render(const PlaitsEngineParameters& parameters, float* out, float* aux,
                            size_t size, bool*) {
  const float f0 = PlaitsNoteToFrequency(parameters.note);
  const bool sustain = (parameters.trigger & kTriggerUnpatched) != 0;
  const bool strike = (parameters.trigger & kTriggerRisingEdge) != 0;
  const float h = parameters.harmonics;

  analog_.Render(sustain, strike, parameters.accent, f0, parameters.timbre, parameters.morph,
                 std::min(4.0f * h, 1.0f), std::clamp(4.0f * h - 1.0f, 0.0f, 1.0f), out, size);

  // Drive grows with HARMONICS above the middle, on low notes only.
  const float drive =
      0.5f + 0.5f * std::max(2.0f * h - 1.0f, 0.0f) * std::max(1.0f - 16.0f * f0, 0.0f);
  const OverdriveGains gains = Overdrive(drive);
  PlaitsParameterInterpolator pre(&pre_gain_, gains.pre, size);
  PlaitsParameterInterpolator post(&post_gain_, gains.post, size);
  for (size_t i = 0; i < size; ++i) {
    const float p = pre.Next();
    out[i] = PlaitsSoftLimit(out[i] * p) * post.Next();
  }

  const float morph = parameters.morph;
  // When droning, HARMONICS sets the dirt directly; when triggered, it falls from 0.4 at MORPH 0
  // to 0.15 at MORPH 1.
  const float dirtiness = sustain ? h : 0.4f - 0.25f * morph * morph;
  synthetic_.Render(sustain, strike, parameters.accent, f0, parameters.timbre, morph, dirtiness,
                    std::min(2.0f * h, 1.0f), std::max(2.0f * h - 1.0f, 0.0f), aux, size);
}

}  // namespace fent::plaits
