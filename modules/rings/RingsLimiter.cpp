/*
 * Limits a stereo pair: the largest of left, right and their difference drives an envelope that
 * rises fast and falls slowly, and a soft clip follows.
 */
#include "modules/rings/RingsLimiter.h"

#include <cmath>

#include "core/dsp/SoftClip.h"

namespace fent::rings {

void RingsLimiter::Process(float* out, float* aux, int size, float pre_gain) {
  float env = envelope_;
  for (int i = 0; i < size; ++i) {
    const float l = out[i] * pre_gain;
    const float r = aux[i] * pre_gain;
    float peak = std::fabs(l);
    const float ar = std::fabs(r);
    const float side = std::fabs(r - l);
    if (ar > peak) peak = ar;
    if (side > peak) peak = side;
    env += (peak - env) * (peak > env ? 0.05f : 0.00002f);
    // Env 2 gives gain 0.4, so the peak that set it leaves at 0.8.
    const float gain = env <= 1.0f ? 0.8f : 0.8f / env;
    out[i] = SoftLimit(gain * l);
    aux[i] = SoftLimit(gain * r);
  }
  // A non-finite peak must not stick: the follower starts over.
  envelope_ = std::isfinite(env) ? env : 0.5f;
}

}  // namespace fent::rings
