// Two chains of first-order allpass filters whose outputs stay about 90
// degrees apart over the audio band: the even stages form one chain, the odd
// stages the other, both fed by the same input.
//
// Threads: the voice's rendering thread only.
#pragma once

namespace fent::warps {

constexpr int kWarpsHilbertStages = 17;
extern const float kWarpsHilbertCoefficients[kWarpsHilbertStages];

class WarpsHilbertNetwork {
 public:
  void Init() {
    for (int k = 0; k < kWarpsHilbertStages; ++k) {
      coefficient_[k] = kWarpsHilbertCoefficients[k];
      input_[k] = 0.0f;
      output_[k] = 0.0f;
    }
  }

  // One input sample; a and b receive the two chains' outputs.
  void Process(float x, float* a, float* b) {
    float even = x, odd = x;
    for (int k = 0; k < kWarpsHilbertStages; k += 2) {
      even = Stage(k, even);
      if (k + 1 < kWarpsHilbertStages) odd = Stage(k + 1, odd);
    }
    *a = even;
    *b = odd;
  }

 private:
  float Stage(int k, float v) {
    const float y = input_[k] + coefficient_[k] * (output_[k] - v);
    input_[k] = v;
    output_[k] = y;
    return y;
  }

  float coefficient_[kWarpsHilbertStages] = {};
  float input_[kWarpsHilbertStages] = {};
  float output_[kWarpsHilbertStages] = {};
};

}  // namespace fent::warps
