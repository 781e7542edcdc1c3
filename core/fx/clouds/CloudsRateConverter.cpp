/*
 * Halves and doubles the sample rate for low-fidelity playback with one symmetric 45-tap low-pass.
 * Both directions push frames into a history stored twice in a row, so kTaps frames from the
 * newest are always contiguous.
 */
#include "core/fx/clouds/CloudsRateConverter.h"

namespace fent {
namespace {

// First half of the symmetric low-pass (c[44 - k] = c[k]); the taps sum to 1.
constexpr float kHalf[23] = {
    -0.00069286069f, -0.0058946828f, 0.00043939039f, 0.00535201f,    0.0018335755f, -0.0071038529f,
    -0.0052755778f,  0.0079990597f,  0.010298797f,   -0.0071911258f, -0.016757634f, 0.003628266f,
    0.024237493f,    0.0040203268f,  -0.032088228f,  -0.017755169f,  0.039474122f,  0.042006109f,
    -0.045536786f,   -0.092706181f,  0.049524423f,   0.31578693f,    0.45280322f,
};

}  // namespace

void CloudsRateConverter::Init() {
  for (int k = 0; k < 23; ++k) {
    // Mirrors kHalf into 45 taps; index 22 is the centre and is written twice with the same value.
    coefficients_[k] = kHalf[k];
    coefficients_[kTaps - 1 - k] = kHalf[k];
  }
  for (FloatFrame& f : history_) f = FloatFrame{0.0f, 0.0f};
  // ptr_ counts down, so after each push history_ + ptr_ + 1 starts at the newest frame.
  ptr_ = kTaps - 1;
}

inline void CloudsRateConverter::Push(const FloatFrame& frame) {
  history_[ptr_] = frame;
  history_[ptr_ + kTaps] = frame;
  ptr_ = ptr_ == 0 ? kTaps - 1 : ptr_ - 1;
}

void CloudsRateConverter::Down(const FloatFrame* in, FloatFrame* out, size_t size) {
  // Gives one output per input pair; an odd last frame is dropped.
  for (size_t i = 0; i + 1 < size; i += 2) {
    Push(in[i]);
    Push(in[i + 1]);
    const FloatFrame* h = history_ + ptr_ + 1;
    float l = 0.0f, r = 0.0f;
    for (int j = 0; j < kTaps; ++j) {
      l += coefficients_[j] * h[j].l;
      r += coefficients_[j] * h[j].r;
    }
    *out++ = FloatFrame{l, r};
  }
}

void CloudsRateConverter::Up(const FloatFrame* in, FloatFrame* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    Push(in[i]);
    const FloatFrame* h = history_ + ptr_ + 1;
    float l0 = 0.0f, r0 = 0.0f, l1 = 0.0f, r1 = 0.0f;
    // Uses the even taps (23) and the odd taps (22) of one filter to make the two outputs. The
    // gain of 2 restores the level lost to zero stuffing.
    for (int k = 0; k < 23; ++k) {
      l0 += coefficients_[2 * k] * h[k].l;
      r0 += coefficients_[2 * k] * h[k].r;
    }
    for (int k = 0; k < 22; ++k) {
      l1 += coefficients_[2 * k + 1] * h[k].l;
      r1 += coefficients_[2 * k + 1] * h[k].r;
    }
    *out++ = FloatFrame{2.0f * l0, 2.0f * r0};
    *out++ = FloatFrame{2.0f * l1, 2.0f * r1};
  }
}

}  // namespace fent
