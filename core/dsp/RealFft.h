// Real-input FFT for sizes 16..4096 (a half-size complex radix-2 transform
// plus the split step). Twiddles are computed once in Init.
//
// Spectrum layout for N real samples: entry k (0..N/2) holds sum x[n] cos(2 pi k n / N);
// entry N/2 + k (1..N/2-1) holds sum x[n] sin(2 pi k n / N). Neither direction
// scales: the inverse of a forward transform returns N times the input.
// Both transforms overwrite their input array (it serves as scratch).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent {

class RealFft {
 public:
  static constexpr int kMaxLog2Size = 12;
  static constexpr int kMaxSize = 1 << kMaxLog2Size;

  // Computes the twiddle and bit-reversal tables (allocation-free but not
  // cheap: call it outside the audio path).
  void Init();
  bool initialized() const { return initialized_; }

  void ForwardAnySize(float* in, float* out, size_t log2_size);
  void InverseAnySize(float* in, float* out, size_t log2_size);
  void Forward4096(float* in, float* out) { ForwardAnySize(in, out, 12); }
  void Inverse4096(float* in, float* out) { InverseAnySize(in, out, 12); }

 private:
  // In-place complex transform of m = 2^log2_m points held as (re, im)
  // pairs, already in bit-reversed order. sign -1 forward, +1 inverse.
  void Butterflies(float* data, int log2_m, float sign) const;
  int Reverse(int index, int log2_m) const {
    return reverse_[index] >> (kMaxLog2Size - 1 - log2_m);
  }

  // cos / sin of 2 pi t / 4096 for t = 0..2048.
  float cos_[kMaxSize / 2 + 1] = {};
  float sin_[kMaxSize / 2 + 1] = {};
  // Bit reversal over 11 bits (the largest half-size transform).
  uint16_t reverse_[kMaxSize / 2] = {};
  bool initialized_ = false;
};

}  // namespace fent
