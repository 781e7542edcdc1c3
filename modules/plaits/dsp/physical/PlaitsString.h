// A plucked or bowed string as a delay loop: a damping low-pass and a DC
// blocker in the loop, and either a dispersion all-pass (stiff, inharmonic
// strings) or a curved-bridge non-linearity that lengthens the loop as the
// string swings. Loops are at most 1008 samples; lower notes (below about
// 47.6 Hz) run the loop slower and interpolate its output.
#pragma once

#include <cstddef>

#include "modules/plaits/dsp/PlaitsSvf.h"

namespace fent::plaits {

class PlaitsBufferAllocator;

class PlaitsString {
 public:
  static constexpr size_t kMainLineSize = 1024;
  static constexpr size_t kDispersionLineSize = 256;
  // Longest loop before the loop is resampled; leaves room in the line for
  // the DC blocker's compensation (about 11 samples at this length).
  static constexpr float kMaxLoopLength = 1008.0f;
  // Longest delay read: the Hermite read takes two cells beyond it.
  static constexpr float kMaxDelay = 1020.0f;

  // Takes 4096 + 1024 bytes for the two lines.
  void Init(PlaitsBufferAllocator* allocator);
  // Silences the string (the DC blocker and loop length stay as they were).
  void Reset();

  // nonlinearity: below 0 curved bridge (amount -n), above 0 dispersion.
  // brightness, damping: 0..1. Adds the string's output into out.
  void Process(float f0, float nonlinearity, float brightness, float damping, const float* in,
               float* out, size_t size);

 private:
  template <bool kDispersive>
  void ProcessLoop(float f0, float amount, float brightness, float damping, const float* in,
                   float* out, size_t size);

  float ReadHermite(float delay) const;
  float ReadLinear(float delay) const;

  size_t write_position_ = 0;
  float* line_ = nullptr;  // kMainLineSize
  size_t dispersion_write_position_ = 0;
  float* dispersion_line_ = nullptr;  // kDispersionLineSize
  PlaitsSvf damping_filter_;
  float dc_previous_input_ = 0.0f;
  float dc_previous_output_ = 0.0f;
  float delay_ = 100.0f;
  float dispersion_noise_ = 0.0f;
  float curved_bridge_ = 0.0f;
  float resampling_phase_ = 0.0f;
  float newest_ = 0.0f;
  float previous_ = 0.0f;
};

}  // namespace fent::plaits
