// The pluck of the string models: a burst of noise as long as the string's
// period, through a comb tuned to the pluck point and a low-pass.
#pragma once

#include "modules/rings/RingsDsp.h"

namespace fent::rings {

class RingsPlucker {
 public:
  static constexpr int kLineSize = 256;

  void Init();
  // Arms a pluck for a string of frequency f (cycles per sample) at the
  // pluck point position, with the excitation cutoff c.
  void Trigger(float f, float position, float cutoff);
  // Writes size samples.
  void Process(float* out, int size);

  float comb_delay() const { return comb_delay_; }
  int noise_count() const { return noise_count_; }

 private:
  RingsSvf filter_;
  float line_[kLineSize];
  int write_ = 0;
  int noise_count_ = 0;
  float comb_delay_ = 0.0f;
  float feedback_ = 0.0f;
};

}  // namespace fent::rings
