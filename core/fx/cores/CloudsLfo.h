// A very cheap sine oscillator: the two-term recursion y[n+1] = c*y[n] -
// y[n-1]. Its output is a cosine of amplitude 0.5 around 0 when started at
// (y1, y0) = (c/4, 0.5).
#pragma once

namespace fent {

struct CloudsLfo {
  float y1;
  float y0;
  float c;

  void Set(float start_y1, float start_y0, float coefficient) {
    y1 = start_y1;
    y0 = start_y0;
    c = coefficient;
  }
  void Step() {
    const float next = c * y0 - y1;
    y1 = y0;
    y0 = next;
  }
  float value() const { return y1; }
};

}  // namespace fent
