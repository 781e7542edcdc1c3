// Rate changers of the cross-modulator and its filter bank: a decimator
// (one output per kFactor inputs, a kTaps-tap FIR whose window stays
// contiguous because its ring is written twice) and a polyphase
// interpolator (kFactor outputs per input, kPhaseTaps taps per phase, the
// older inputs from a held history). Coefficients belong to the caller and
// must outlive the object.
//
// Threads: the voice's rendering thread only.
#pragma once

#include <cstring>

namespace fent::warps {

template <int kTaps, int kFactor>
class WarpsFirDecimator {
 public:
  void Init(const float* taps) {
    taps_ = taps;
    std::memset(ring_, 0, sizeof ring_);
    position_ = 0;
  }

  // n inputs give n / kFactor outputs, the filter's response at the last of
  // each kFactor inputs. n must be a multiple of kFactor; otherwise nothing
  // is read or written.
  void Process(const float* in, float* out, int n) {
    if (n <= 0 || n % kFactor != 0) return;
    int position = position_;
    for (int i = 0, o = 0; i < n; ++i) {
      ring_[position] = in[i];
      ring_[position + kTaps] = in[i];
      position = position + 1 == kTaps ? 0 : position + 1;
      if ((i + 1) % kFactor == 0) {
        // Oldest to newest: ring_[position .. position + kTaps - 1].
        const float* window = ring_ + position;
        float sum = 0.0f;
        for (int k = 0; k < kTaps; ++k) sum += taps_[k] * window[kTaps - 1 - k];
        out[o++] = sum;
      }
    }
    position_ = position;
  }

 private:
  const float* taps_ = nullptr;
  float ring_[2 * kTaps] = {};
  int position_ = 0;
};

template <int kPhaseTaps, int kFactor>
class WarpsFirInterpolator {
 public:
  // phases: kFactor rows of kPhaseTaps taps; row q, tap r weighs the input r
  // steps back for output kFactor * j + q.
  void Init(const float* phases) {
    phases_ = phases;
    std::memset(history_, 0, sizeof history_);
  }

  // n inputs (at most kMaxInputs) give kFactor * n outputs.
  static constexpr int kMaxInputs = 96;
  void Process(const float* in, float* out, int n) {
    if (n <= 0) return;
    if (n > kMaxInputs) n = kMaxInputs;
    float x[kPhaseTaps - 1 + kMaxInputs];
    std::memcpy(x, history_, sizeof history_);
    std::memcpy(x + kPhaseTaps - 1, in, sizeof(float) * n);
    for (int j = 0; j < n; ++j) {
      const float* newest = x + kPhaseTaps - 1 + j;
      for (int q = 0; q < kFactor; ++q) {
        const float* h = phases_ + q * kPhaseTaps;
        float sum = 0.0f;
        for (int r = 0; r < kPhaseTaps; ++r) sum += h[r] * newest[-r];
        out[kFactor * j + q] = sum;
      }
    }
    std::memcpy(history_, x + n, sizeof history_);
  }

 private:
  const float* phases_ = nullptr;
  float history_[kPhaseTaps - 1] = {};
};

// A symmetric Kaiser-windowed sinc low-pass of taps taps with its cutoff in
// cycles per sample, scaled so that the taps sum to gain.
void WarpsDesignLowPass(float* h, int taps, double cutoff, double gain);

// Rearranges a prototype of factor * phase_taps taps into factor rows:
// row q, tap r = prototype[factor * r + q].
void WarpsSplitPhases(const float* prototype, float* phases, int factor, int phase_taps);

}  // namespace fent::warps
