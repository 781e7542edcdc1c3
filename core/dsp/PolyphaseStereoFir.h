// The filter bank both rate converters share: one 16-tap-per-phase
// Kaiser-windowed sinc split into Phases polyphase rows, and a stereo history
// in which each sample is stored twice (write and write + 16), so the 16
// entries from write on are always the newest 16, newest first. The
// converters differ only in how they step the phase.
#pragma once

#include "core/dsp/KaiserSinc.h"

namespace fent {

template <int Phases>
class PolyphaseStereoFir {
 public:
  static constexpr int kTaps = 16;
  static constexpr int kPhases = Phases;

  // Designs the coefficients and clears the histories; phase 0.
  void Init() {
    float h[kTaps * kPhases];
    const float sum = DesignKaiserSinc(h, kTaps * kPhases);
    const float scale = static_cast<float>(kPhases) / sum;
    for (int p = 0; p < kPhases; ++p) {
      for (int t = 0; t < kTaps; ++t) coef_[p][t] = h[kPhases * t + p] * scale;
    }
    for (int i = 0; i < 2 * kTaps; ++i) history_left_[i] = history_right_[i] = 0.0f;
    write_ = 0;
    phase_ = 0;
  }

  // Stores the newest input frame.
  void Push(float left, float right) {
    write_ = write_ == 0 ? kTaps - 1 : write_ - 1;
    history_left_[write_] = history_left_[write_ + kTaps] = left;
    history_right_[write_] = history_right_[write_ + kTaps] = right;
  }

  // One output frame at the current phase from the 16 newest inputs.
  void Read(float& left, float& right) const {
    const float* c = coef_[phase_];
    const float* hl = history_left_ + write_;
    const float* hr = history_right_ + write_;
    float l = 0.0f;
    float r = 0.0f;
    for (int t = 0; t < kTaps; ++t) {
      l += c[t] * hl[t];
      r += c[t] * hr[t];
    }
    left = l;
    right = r;
  }

  // The 16 newest inputs of each channel, newest first, and their return:
  // lets a caller run several converters side by side in wider lanes and
  // hand each its state back unchanged (the ring is kept from write 0 on).
  void SaveHistory(float* left, float* right) const {
    for (int t = 0; t < kTaps; ++t) {
      left[t] = history_left_[write_ + t];
      right[t] = history_right_[write_ + t];
    }
  }
  void LoadHistory(const float* left, const float* right) {
    for (int t = 0; t < kTaps; ++t) {
      history_left_[t] = history_left_[t + kTaps] = left[t];
      history_right_[t] = history_right_[t + kTaps] = right[t];
    }
    write_ = 0;
  }

  int phase() const { return phase_; }
  float coef(int phase, int tap) const { return coef_[phase][tap]; }

 protected:
  float coef_[kPhases][kTaps];
  float history_left_[2 * kTaps];
  float history_right_[2 * kTaps];
  int write_ = 0;
  int phase_ = 0;
};

}  // namespace fent
