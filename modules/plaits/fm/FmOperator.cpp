/*
 * Renders a chain of one to three operators for a block, one sample at a time. Each operator's
 * output becomes the phase offset of the next, and the last operator's output is written or added
 * to out. The first operator is modulated by the input bus, by nothing, or by the two-sample
 * feedback memory of one chain member. Amplitudes ramp linearly from the stored value to the
 * target across the block. Phases, amplitudes and feedback memory persist in the caller's state
 * between calls.
 */
#include "modules/plaits/fm/FmOperator.h"

#include "modules/plaits/dsp/PlaitsSineTable.h"

namespace fent::plaits {
namespace {

// Non-finite values become 0 so no float-to-integer conversion below can see
// one.
inline float ClampAbove(float x, float high) {
  // Negative values become 0 as well. The kernel uses this to keep frequencies within 0..0.5
  // cycles per sample and amplitudes within 0..4.
  if (!(x >= 0.0f)) return 0.0f;
  return x > high ? high : x;
}

template <int kN, int kSource, bool kAdditive>
void RenderOperators(FmOperatorState* ops, const float* frequencies, const float* amplitudes,
                     float* feedback_state, int feedback, const float* modulation, float* out,
                     size_t size) {
  uint32_t phase[kN];
  uint32_t increment[kN];
  float amplitude[kN];
  float amplitude_step[kN];
  // An empty block gives a zero step, so the loop below does nothing and only the stored state is
  // updated.
  const float inverse_size = size > 0 ? 1.0f / static_cast<float>(size) : 0.0f;
  for (int k = 0; k < kN; ++k) {
    phase[k] = ops[k].phase;
    // 64-bit conversions: 0.5 cycles per sample is 2^31 and a full offset
    // below reaches 2^32, past what a 32-bit integer holds.
    increment[k] = static_cast<uint32_t>(
        static_cast<int64_t>(ClampAbove(frequencies[k], 0.5f) * 4294967296.0f));
    amplitude[k] = ops[k].amplitude;
    const float target = ClampAbove(amplitudes[k], 4.0f);
    amplitude_step[k] = (target - amplitude[k]) * inverse_size;
  }

  float fb0 = feedback_state[0];
  float fb1 = feedback_state[1];
  // Feedback 7 gives 128 / 512 = 0.25, so the sum of the last two outputs (each up to 4) shifts
  // the phase by up to 2 cycles. Feedback 0 switches it off.
  const float fb_scale =
      feedback != 0 ? static_cast<float>(1 << feedback) / 512.0f : 0.0f;

  for (size_t i = 0; i < size; ++i) {
    float m = 0.0f;
    if constexpr (kSource == kFmModulationBus) {
      m = modulation[i];
    } else if constexpr (kSource >= 0) {
      m = (fb0 + fb1) * fb_scale;
    }
    for (int k = 0; k < kN; ++k) {
      phase[k] += increment[k];
      // m is a phase offset in cycles (within +-32): m * 2^26 + 2^31 times
      // 64, modulo 2^32.
      const uint32_t offset =
          static_cast<uint32_t>(static_cast<int64_t>(m * 67108864.0f + 2147483648.0f)) << 6;
      const float y = PlaitsSine(phase[k] + offset) * amplitude[k];
      amplitude[k] += amplitude_step[k];
      if constexpr (kSource >= 0) {
        if (k == kSource) {
          // The last two outputs of operator kSource are kept, and their scaled sum modulates the
          // chain's first operator on the next sample.
          fb1 = fb0;
          fb0 = y;
        }
      }
      m = y;
    }
    if constexpr (kAdditive) {
      out[i] += m;
    } else {
      out[i] = m;
    }
  }

  for (int k = 0; k < kN; ++k) {
    ops[k].phase = phase[k];
    // The exact target is stored rather than the ramped sum, so rounding does not build up from
    // block to block.
    ops[k].amplitude = ClampAbove(amplitudes[k], 4.0f);
  }
  // Only feedback kernels write back the memory; the other kernels leave feedback_state untouched.
  if constexpr (kSource >= 0) {
    feedback_state[0] = fb0;
    feedback_state[1] = fb1;
  }
}

}  // namespace

// Each entry gives chain length, modulation source, additive flag and the matching instantiation.
// For example, {3, 2, true} runs three operators, feeds the third one's output back into the
// first, and adds the result into out.
const FmRendererSpec kFmRenderers[kFmRendererCount] = {
    {1, kFmModulationBus, false, &RenderOperators<1, kFmModulationBus, false>},
    {1, kFmModulationBus, true, &RenderOperators<1, kFmModulationBus, true>},
    {1, kFmModulationNone, false, &RenderOperators<1, kFmModulationNone, false>},
    {1, kFmModulationNone, true, &RenderOperators<1, kFmModulationNone, true>},
    {1, 0, false, &RenderOperators<1, 0, false>},
    {1, 0, true, &RenderOperators<1, 0, true>},
    {3, 2, true, &RenderOperators<3, 2, true>},
    {2, 1, true, &RenderOperators<2, 1, true>},
};

}  // namespace fent::plaits
