// State-variable filter of the granular processor's feedback and post
// filters. The coefficients are set before every use; only the states carry.
#pragma once

namespace fent {

struct CloudsSvf {
  float g = 0.03142751f;
  float r = 0.01f;
  float h = 0.9986997f;
  float state_1 = 0.0f;
  float state_2 = 0.0f;

  void Reset() { *this = CloudsSvf{}; }

  // f in cycles per sample (below 0.5); resonance as 1/q.
  void Set(float f, float resonance) {
    g = FastTan(f);
    r = resonance;
    h = 1.0f / (1.0f + r * g + g * g);
  }

  static float FastTan(float f) {
    const float f2 = f * f;
    return f * (3.14159265358979f + f2 * (10.108047f + 55.787388f * f2));
  }

  float HighPass(float x) {
    const float hp = (x - (g + r) * state_1 - state_2) * h;
    Advance(hp);
    return hp;
  }

  float LowPass(float x) {
    const float hp = (x - (g + r) * state_1 - state_2) * h;
    return Advance(hp);
  }

 private:
  // Returns the low-pass output.
  float Advance(float hp) {
    const float bp = g * hp + state_1;
    state_1 = g * hp + bp;
    const float lp = g * bp + state_2;
    state_2 = g * bp + lp;
    return lp;
  }
};

}  // namespace fent
