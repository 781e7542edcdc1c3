/*
 * Runs Rate32Effect signal processing behind the rate bridge. Process converts one effect's send
 * alone, and ProcessPair shares one conversion pass between two effects. Both hand ProcessChunk to
 * the bridge in lambdas that capture the knob array, so the bridge calls back once for each
 * 32-frame chunk.
 */
#include "core/fx/Rate32Effect.h"

namespace fent {

void Rate32Effect::Process(const float* params, const float* in_left, const float* in_right,
                           float* out_left, float* out_right, int frames, float) {
  if (!Ready()) {
    // Without its memory the effect writes silence instead of leaving the output buffers
    // untouched.
    for (int n = 0; n < frames; ++n) out_left[n] = out_right[n] = 0.0f;
    return;
  }
  bridge_.Process(in_left, in_right, out_left, out_right, frames,
                  [this, params](const float* il, const float* ir, float* ol, float* outr) {
                    ProcessChunk(params, il, ir, ol, outr);
                  });
}

void Rate32Effect::ProcessPair(Rate32Effect& a, const float* params_a, Rate32Effect& b,
                               const float* params_b, const float* const in[4],
                               float* const out[4], int frames, float bpm) {
  // Only whole kBlock blocks with both effects ready share the pass. Any other case runs each
  // effect through its own Process, which also silences an effect that is not ready.
  if (frames != Rate32Bridge::kBlock || !a.Ready() || !b.Ready()) {
    a.Process(params_a, in[0], in[1], out[0], out[1], frames, bpm);
    b.Process(params_b, in[2], in[3], out[2], out[3], frames, bpm);
    return;
  }
  Rate32Bridge::ProcessPair(
      a.bridge_,
      [&a, params_a](const float* il, const float* ir, float* ol, float* outr) {
        a.ProcessChunk(params_a, il, ir, ol, outr);
      },
      b.bridge_,
      [&b, params_b](const float* il, const float* ir, float* ol, float* outr) {
        b.ProcessChunk(params_b, il, ir, ol, outr);
      },
      in, out);
}

}  // namespace fent
