#include "modules/elements/ElementsPeakGuard.h"

#include <cmath>

namespace fent::elements {
namespace {

// The held peak falls by 1/e in this many seconds.
constexpr float kRelease = 0.06f;

}  // namespace

void ElementsPeakGuard::Init(float ceiling, float rate) {
  ceiling_ = ceiling;
  fall_ = std::exp(-1.0f / (kRelease * rate));
  Reset();
}

void ElementsPeakGuard::Reset() {
  peak_ = 0.0f;
  limited_ = false;
}

void ElementsPeakGuard::Process(float* left, float* right, int size) {
  float peak = peak_;
  bool limited = false;
  for (int i = 0; i < size; ++i) {
    const float l = std::fabs(left[i]);
    const float r = right != nullptr ? std::fabs(right[i]) : 0.0f;
    const float x = l > r ? l : r;
    peak *= fall_;
    if (x > peak) peak = x;
    if (peak > ceiling_) {
      const float g = ceiling_ / peak;
      left[i] *= g;
      if (right != nullptr) right[i] *= g;
      limited = true;
    }
  }
  // A non-finite frame leaves the follower where a fresh start would.
  peak_ = std::isfinite(peak) ? peak : 0.0f;
  limited_ = limited;
}

}  // namespace fent::elements
