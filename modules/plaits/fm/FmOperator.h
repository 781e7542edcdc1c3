// One operator's running state and the kernels that render chains of
// operators for a block: integer phase accumulators, a table sine, phase
// modulation from a bus, from nothing, or from the chain's own feedback, and
// output written to or added into a bus.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

struct FmOperatorState {
  uint32_t phase = 0;  // 1/2^32 of a cycle
  float amplitude = 0.0f;
};

// Renders n operators of a chain: operators from ops, frequencies in cycles
// per sample, target amplitudes, the two-sample feedback memory, feedback
// amount 0..7, the modulation bus, the output bus and the block size.
using FmKernel = void (*)(FmOperatorState* ops, const float* frequencies,
                          const float* amplitudes, float* feedback_state, int feedback,
                          const float* modulation, float* out, size_t size);

// Modulation source of a kernel: an input bus, none, or the feedback of the
// chain's j-th operator (j >= 0).
constexpr int kFmModulationBus = -2;
constexpr int kFmModulationNone = -1;

struct FmRendererSpec {
  int n;
  int modulation_source;
  bool additive;
  FmKernel kernel;
};

// The kernels, in the order the algorithm compiler tries them.
constexpr int kFmRendererCount = 8;
extern const FmRendererSpec kFmRenderers[kFmRendererCount];

}  // namespace fent::plaits
