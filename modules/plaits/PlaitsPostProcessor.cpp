// The filters' recursions are latency-bound: GCC's straight-line vectorizer
// packs their two states into one register and the shuffles lengthen every
// step, so this file, with the inline filter code it includes, is compiled
// without it (the arithmetic is unchanged).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("no-tree-slp-vectorize")
#endif

#include "modules/plaits/PlaitsPostProcessor.h"

#include <cmath>

#include "modules/plaits/dsp/PlaitsParameterInterpolator.h"

namespace fent::plaits {
namespace {

// trunc(x) + 1, saturated to the 16-bit range (the truncated value is held to
// -32769..32766 first). Huge values and NaN never reach an integer conversion.
inline int16_t Saturate16(float x) {
  float t = x;
  if (!(t > -32769.0f)) t = (t == t) ? -32769.0f : -1.0f;  // NaN gives 0
  if (t > 32766.0f) t = 32766.0f;
  return static_cast<int16_t>(static_cast<int32_t>(t) + 1);
}

}  // namespace

void PlaitsPostProcessor::Process(bool bypass_lpg, float* in, PlaitsFrame* frames,
                                  int16_t PlaitsFrame::*channel, size_t size, float gain,
                                  float lpg_gain, float lpg_frequency, float lpg_hf_bleed) {
  if (gain < 0.0f) {
    const float pre_gain = -gain;
    float peak = limiter_peak_;
    for (size_t i = 0; i < size; ++i) {
      const float s = in[i] * pre_gain;
      const float magnitude = std::fabs(s);
      peak += (magnitude - peak) * (magnitude > peak ? 0.05f : 0.00002f);
      in[i] = s * 0.8f * (peak > 1.0f ? 1.0f / peak : 1.0f);
    }
    limiter_peak_ = peak;
    gain = 1.0f;
  }

  const float post_gain = gain * -32767.0f;
  if (bypass_lpg) {
    for (size_t i = 0; i < size; ++i) frames[i].*channel = Saturate16(in[i] * post_gain);
    return;
  }

  filter_.SetFQ(lpg_frequency, 0.4f, PlaitsTangent::kFast);
  PlaitsParameterInterpolator gain_ramp(&previous_gain_, post_gain * lpg_gain, size);
  for (size_t i = 0; i < size; ++i) {
    const float x = in[i] * gain_ramp.Next();
    const float lp = filter_.ProcessLowPass(x);
    frames[i].*channel = Saturate16(lp + (x - lp) * lpg_hf_bleed);
  }
}

}  // namespace fent::plaits
