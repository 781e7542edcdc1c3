#include "core/dsp/RealFft.h"

#include <cmath>
#include <utility>

namespace fent {

void RealFft::Init() {
  if (initialized_) return;
  constexpr double kPi = 3.14159265358979323846;
  for (int t = 0; t <= kMaxSize / 2; ++t) {
    cos_[t] = static_cast<float>(std::cos(2.0 * kPi * t / kMaxSize));
    sin_[t] = static_cast<float>(std::sin(2.0 * kPi * t / kMaxSize));
  }
  constexpr int kBits = kMaxLog2Size - 1;
  for (int i = 0; i < kMaxSize / 2; ++i) {
    int r = 0;
    for (int b = 0; b < kBits; ++b) {
      if (i & (1 << b)) r |= 1 << (kBits - 1 - b);
    }
    reverse_[i] = static_cast<uint16_t>(r);
  }
  initialized_ = true;
}

void RealFft::Butterflies(float* data, int log2_m, float sign) const {
  const int m = 1 << log2_m;
  for (int len = 2; len <= m; len <<= 1) {
    const int half = len >> 1;
    const int stride = kMaxSize / len;  // twiddle t = j * 4096 / len
    for (int base = 0; base < m; base += len) {
      for (int j = 0; j < half; ++j) {
        const float wr = cos_[j * stride];
        const float wi = sign * sin_[j * stride];
        float* a = data + 2 * (base + j);
        float* b = data + 2 * (base + j + half);
        const float br = b[0] * wr - b[1] * wi;
        const float bi = b[0] * wi + b[1] * wr;
        b[0] = a[0] - br;
        b[1] = a[1] - bi;
        a[0] += br;
        a[1] += bi;
      }
    }
  }
}

void RealFft::ForwardAnySize(float* in, float* out, size_t log2_size) {
  const int log2_m = static_cast<int>(log2_size) - 1;
  const int m = 1 << log2_m;
  const int n = 2 * m;
  const int stride = kMaxSize / n;  // twiddle t = k * 4096 / n
  // Even samples as real parts, odd samples as imaginary parts.
  for (int i = 0; i < m; ++i) {
    const int r = Reverse(i, log2_m);
    out[2 * r] = in[2 * i];
    out[2 * r + 1] = in[2 * i + 1];
  }
  Butterflies(out, log2_m, -1.0f);
  // Split: X_k = E_k + e^{-i 2 pi k / n} O_k, with E and O recovered from Z.
  for (int k = 0; k <= m / 2; ++k) {
    const int mk = (m - k) & (m - 1);
    const float zr = out[2 * (k & (m - 1))], zi = out[2 * (k & (m - 1)) + 1];
    const float cr = out[2 * mk], ci = -out[2 * mk + 1];  // conj(Z_{m-k})
    const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
    // O = (Z - conj Z_{m-k}) / 2i
    const float dr = zr - cr, di = zi - ci;
    const float or_ = 0.5f * di, oi = -0.5f * dr;
    const float wr = cos_[k * stride], wi = -sin_[k * stride];
    const float tr = wr * or_ - wi * oi, ti = wr * oi + wi * or_;
    // X_k and, by symmetry, X_{m-k} = conj(E_k) - conj(W^k O_k).
    in[k] = er + tr;
    const float im_k = ei + ti;
    in[m - k] = er - tr;
    const float im_mk = -ei + ti;
    if (k > 0 && k < m) in[m + k] = -im_k;
    if (m - k > 0 && m - k < m) in[m + (m - k)] = -im_mk;
  }
  for (int i = 0; i < n; ++i) out[i] = in[i];
}

void RealFft::InverseAnySize(float* in, float* out, size_t log2_size) {
  const int log2_m = static_cast<int>(log2_size) - 1;
  const int m = 1 << log2_m;
  const int stride = kMaxSize / (2 * m);
  auto re = [&](int k) { return in[k]; };
  auto im = [&](int k) { return (k == 0 || k == m) ? 0.0f : -in[m + k]; };
  for (int k = 0; k < m; ++k) {
    const float xr = re(k), xi = im(k);
    const float cr = re(m - k), ci = -im(m - k);  // conj(X_{m-k})
    // E = X + conj X_{m-k}; O = (X - conj X_{m-k}) e^{+i 2 pi k / n} (both x2).
    const float er = xr + cr, ei = xi + ci;
    const float dr = xr - cr, di = xi - ci;
    const float wr = cos_[k * stride], wi = sin_[k * stride];
    const float or_ = dr * wr - di * wi, oi = dr * wi + di * wr;
    // Z = E + i O
    const int r = Reverse(k, log2_m);
    out[2 * r] = er - oi;
    out[2 * r + 1] = ei + or_;
  }
  Butterflies(out, log2_m, 1.0f);
}

}  // namespace fent
