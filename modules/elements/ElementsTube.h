// The blow path's tube: a delay line tuned to the note with a reed-like
// nonlinearity at its mouth and a low-pass on what leaves it.
#pragma once

namespace fent::elements {

class ElementsTube {
 public:
  static constexpr int kSize = 2048;

  void Init();
  // In place on size samples: frequency f (cycles per sample), envelope,
  // damping, timbre and output gain.
  void Process(float f, float envelope, float damping, float timbre, float gain, float* in_out, int size);

 private:
  int write_ = 0;
  float previous_ = 0.0f;
  float low_pass_ = 0.0f;
  float line_[kSize];
};

}  // namespace fent::elements
