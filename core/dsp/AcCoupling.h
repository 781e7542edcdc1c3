// AC coupling of a voice's output, as a hardware output's coupling capacitor
// does it: a one-pole high-pass at 5 Hz on both channels, so that no
// module's offset reaches the mixer, the sends, the effects or the master.
//
// Why first order at 5 Hz: a 40 Hz kick fundamental loses 0.07 dB (20 Hz
// 0.26 dB) and turns by 7 degrees; a held offset decays with a 32 ms time
// constant, below 1% of itself within 150 ms. A second order would keep the
// lows flatter but rings past zero on an offset switched by the envelope and
// needs a higher corner to settle as fast.
//
// The filter subtracts a running mean (a one-pole low-pass) from its input:
// y = x - m, then m += k * y. It passes DC nowhere and gains at most
// 1 + k/2 at the top of the band. A mean that has decayed below -120 dBFS is
// dropped to zero, so a voice that stops becomes exact silence again and
// the rack's silent-work skipping still applies to it.
//
// Threads: the thread rendering the voice; reset under the engine mutex.
#pragma once

#include <cmath>

namespace fent {

class AcCoupling {
 public:
  static constexpr float kCornerHz = 5.0f;
  // 1 - exp(-2 pi 5 / 48000): the running mean's rate per frame at 48 kHz.
  static constexpr float kRate = 0.00065428433f;
  static constexpr float kSettled = 1e-6f;

  void Reset() {
    mean_left_ = 0.0f;
    mean_right_ = 0.0f;
  }
  // True when the filter holds nothing: silence in gives silence out.
  bool Settled() const { return mean_left_ == 0.0f && mean_right_ == 0.0f; }

  // In place, frames of each channel.
  void Process(float* __restrict left, float* __restrict right, int frames) {
    float ml = mean_left_;
    float mr = mean_right_;
    for (int i = 0; i < frames; ++i) {
      const float yl = left[i] - ml;
      const float yr = right[i] - mr;
      ml += kRate * yl;
      mr += kRate * yr;
      left[i] = yl;
      right[i] = yr;
    }
    mean_left_ = std::fabs(ml) < kSettled ? 0.0f : ml;
    mean_right_ = std::fabs(mr) < kSettled ? 0.0f : mr;
  }

 private:
  float mean_left_ = 0.0f;
  float mean_right_ = 0.0f;
};

}  // namespace fent
