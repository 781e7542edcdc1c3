/*
 * Decimates 3:2 by reading each output first, then pushing the inputs that its phase step covers.
 */
#include "core/dsp/Resampler48To32.h"

namespace fent {

int Resampler48To32::Process(const float* in_left, const float* in_right, int frames,
                             float* out_left, float* out_right) {
  if (frames <= 0) return 0;
  const int outputs = 2 * frames / 3;
  int next = 0;
  for (int m = 0; m < outputs; ++m) {
    Read(out_left[m], out_right[m]);
    phase_ += 3;
    // From phase 0 an output pushes one input and leaves phase 1, and the next output pushes two,
    // so three inputs give two outputs.
    while (phase_ >= 2) {
      phase_ -= 2;
      if (next < frames) {
        Push(in_left[next], in_right[next]);
        ++next;
      }
    }
  }
  return outputs;
}

}  // namespace fent
