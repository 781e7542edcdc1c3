#include "core/dsp/KaiserSinc.h"

#include <cmath>

namespace fent {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kCutoff = 0.3f;
// 1 / I0(7): the window's value at its centre is normalised to 1.
constexpr float kInverseI0OfBeta = 0.005931413f;

// Modified Bessel function of the first kind, order 0, of 2 * half_x, by its
// power series: each term is the previous one times (half_x / k)^2.
float BesselI0(float half_x) {
  float sum = 1.0f;
  float term = 1.0f;
  for (int k = 1; k <= 24; ++k) {
    const float f = half_x / static_cast<float>(k);
    term *= f * f;
    sum += term;
  }
  return sum;
}

}  // namespace

float DesignKaiserSinc(float* h, int taps) {
  const float centre = static_cast<float>(taps - 1) * 0.5f;
  const float step = 2.0f / static_cast<float>(taps - 1);
  float sum = 0.0f;
  for (int i = 0; i < taps; ++i) {
    const float d = static_cast<float>(i) - centre;
    const float s = std::fabs(d) < 1e-6f ? kCutoff : std::sin(kCutoff * kPi * d) / (kPi * d);
    const float x = static_cast<float>(i) * step - 1.0f;
    const float y = std::sqrt(std::fmax(0.0f, 1.0f - x * x));
    const float w = BesselI0(3.5f * y) * kInverseI0OfBeta;
    h[i] = s * w;
    sum += h[i];
  }
  return sum;
}

}  // namespace fent
