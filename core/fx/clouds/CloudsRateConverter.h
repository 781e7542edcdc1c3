// The 2x decimator and interpolator around the granular processor's 16 kHz
// low-fidelity playback: a 45-tap half-band-style FIR over a doubled history.
// Audio thread only (Init anywhere).
#pragma once

#include <cstddef>

#include "core/dsp/FloatFrame.h"

namespace fent {

class CloudsRateConverter {
 public:
  static constexpr int kTaps = 45;

  void Init();
  // size input frames -> size / 2 output frames.
  void Down(const FloatFrame* in, FloatFrame* out, size_t size);
  // size input frames -> 2 * size output frames.
  void Up(const FloatFrame* in, FloatFrame* out, size_t size);

 private:
  void Push(const FloatFrame& frame);

  float coefficients_[kTaps] = {};
  FloatFrame history_[2 * kTaps] = {};
  int ptr_ = kTaps - 1;
};

}  // namespace fent
