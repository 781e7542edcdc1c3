// Two-integrator state-variable filter with low-, band- and high-pass
// outputs. Users set the coefficients before processing.
#pragma once

#include "modules/plaits/dsp/PlaitsTangent.h"

namespace fent::plaits {

class PlaitsSvf {
 public:
  struct Outputs {
    float lp;
    float bp;
    float hp;
  };

  // Coefficients of frequency 0.01 and q 100, states 0.
  void Init() {
    SetFQ(0.01f, 100.0f, PlaitsTangent::kFast);
    state_1_ = 0.0f;
    state_2_ = 0.0f;
  }

  // f in cycles per sample (0..0.25), q the resonance.
  void SetFQ(float f, float q, PlaitsTangent approximation) {
    SetCoefficients(PlaitsTan(f, approximation), 1.0f / q);
  }

  // g: the warped frequency coefficient; r: damping (1/q).
  void SetCoefficients(float g, float r) {
    g_ = g;
    r_ = r;
    h_ = 1.0f / (1.0f + r_ * g_ + g_ * g_);
  }

  Outputs Process(float in) {
    Outputs o;
    o.hp = (in - (r_ + g_) * state_1_ - state_2_) * h_;
    o.bp = g_ * o.hp + state_1_;
    state_1_ = g_ * o.hp + o.bp;
    o.lp = g_ * o.bp + state_2_;
    state_2_ = g_ * o.bp + o.lp;
    return o;
  }

  float ProcessLowPass(float in) { return Process(in).lp; }
  float ProcessBandPass(float in) { return Process(in).bp; }
  float ProcessHighPass(float in) { return Process(in).hp; }

  float g() const { return g_; }
  float r() const { return r_; }
  float h() const { return h_; }

 private:
  float g_ = 0.0f;
  float r_ = 0.0f;
  float h_ = 0.0f;
  float state_1_ = 0.0f;
  float state_2_ = 0.0f;
};

}  // namespace fent::plaits
