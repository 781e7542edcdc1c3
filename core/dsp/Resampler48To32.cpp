#include "core/dsp/Resampler48To32.h"

#include "core/dsp/KaiserSinc.h"

namespace fent {

void Resampler48To32::Init() {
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

void Resampler48To32::Push(float left, float right) {
  write_ = write_ == 0 ? kTaps - 1 : write_ - 1;
  history_left_[write_] = history_left_[write_ + kTaps] = left;
  history_right_[write_] = history_right_[write_ + kTaps] = right;
}

void Resampler48To32::Read(float& left, float& right) const {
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

int Resampler48To32::Process(const float* in_left, const float* in_right, int frames,
                             float* out_left, float* out_right) {
  if (frames <= 0) return 0;
  const int outputs = 2 * frames / 3;
  int next = 0;
  for (int m = 0; m < outputs; ++m) {
    Read(out_left[m], out_right[m]);
    phase_ += 3;
    while (phase_ >= 2) {
      phase_ -= 2;
      if (next < frames) {
        Push(in_left[next], in_right[next]);
        ++next;
      }
    }
  }
  return outputs;
}

}  // namespace fent
