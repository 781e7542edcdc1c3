// One-pole low-pass (and its high-pass complement), trapezoidal form.
#pragma once

#include "modules/plaits/dsp/PlaitsTangent.h"

namespace fent::plaits {

class PlaitsOnePole {
 public:
  // Coefficients of frequency 0.01, state 0.
  void Init() {
    SetF(0.01f, PlaitsTangent::kFast);
    state_ = 0.0f;
  }

  void SetF(float f, PlaitsTangent approximation) {
    g_ = PlaitsTan(f, approximation);
    gi_ = 1.0f / (1.0f + g_);
  }

  // Returns the low-pass output; the high-pass output is x minus it.
  float Process(float x) {
    const float lp = (g_ * x + state_) * gi_;
    state_ = g_ * (x - lp) + lp;
    return lp;
  }

  float ProcessHighPass(float x) { return x - Process(x); }

  float g() const { return g_; }
  float gi() const { return gi_; }

 private:
  float g_ = 0.0f;
  float gi_ = 1.0f;
  float state_ = 0.0f;
};

}  // namespace fent::plaits
