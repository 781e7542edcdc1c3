/*
 * Treats a frame as real parts at 0..half-1 and imaginary parts at half..n-1, and works only on
 * bins below num_bins_. The top 16 bins below Nyquist, together with DC and Nyquist, are forced to
 * zero. Process turns bins into magnitude and 16-bit phase, records the magnitudes into textures
 * unless frozen, then reads back a blend of two textures. That blend is warped, pitch-shifted and
 * shaped, then given advanced phases and turned back into bins. The in and out buffers trade roles
 * as source and scratch along the way. phases_ and phase_deltas_ carry state from one frame to the
 * next.
 */
#include "core/fx/clouds/StftFrameWarp.h"

#include <cmath>
#include <cstring>

#include "core/fx/clouds/CloudsTables.h"
#include "core/fx/clouds/FastInverseSqrt.h"
#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SharedRandomState.h"

namespace fent {
namespace {

// Frequency-axis warp curves y = ((a x + b) x + c) x + d; row 2 is the
// identity, row 5 repeats row 4 so that WARP 1 can interpolate.
constexpr float kWarpCoefficients[6][4] = {
    {10.5882f, -14.8824f, 5.29412f, 0.0f},  {-7.3333f, 9.0f, -1.79167f, 0.125f},
    {0.0f, 0.0f, 1.0f, 0.0f},               {0.0f, 0.5f, 0.5f, 0.0f},
    {-7.3333f, 9.5f, -2.416667f, 0.25f},    {-7.3333f, 9.5f, -2.416667f, 0.25f},
};

// Two neighbouring textures and the blend fraction toward the second.
struct TexturePair {
  int32_t i0, i1;
  float f;
};

// With 6 textures, position 0.5 gives e = 2.5, so i0 = 2, i1 = 3 and f = 0.5. Position 1 gives i0
// = i1 = 5 with f = 0.
TexturePair Locate(float position, int32_t num_textures) {
  const float e = position * static_cast<float>(num_textures - 1);
  TexturePair p;
  p.i0 = static_cast<int32_t>(e);
  if (p.i0 > num_textures - 1) p.i0 = num_textures - 1;
  if (p.i0 < 0) p.i0 = 0;
  p.i1 = (position >= 1.0f || p.i0 + 1 >= num_textures) ? p.i0 : p.i0 + 1;
  p.f = e - static_cast<float>(p.i0);
  return p;
}

}  // namespace

void StftFrameWarp::Init(float* memory, int32_t fft_size, int32_t slots) {
  if (slots > kMaxSlots) slots = kMaxSlots;
  fft_size_ = fft_size;
  // 4096 gives 2032 bins. The bins above this, up to Nyquist, are zeroed in Process.
  num_bins_ = fft_size / 2 - 16;
  // The last slot holds bins floats, which is room for exactly two uint16 arrays of bins entries:
  // the phases and their deltas.
  num_textures_ = slots - 1;
  for (int32_t t = 0; t < slots; ++t) textures_[t] = memory + t * num_bins_;
  for (int32_t t = 0; t < num_textures_; ++t) {
    std::memset(textures_[t], 0, sizeof(float) * static_cast<size_t>(num_bins_));
  }
  phases_ = reinterpret_cast<uint16_t*>(textures_[slots - 1]);
  phase_deltas_ = phases_ + num_bins_;
  // Cleared too, so a run is repeatable whatever the memory held before.
  std::memset(phases_, 0, sizeof(uint16_t) * 2 * static_cast<size_t>(num_bins_));
}

void StftFrameWarp::Process(const CloudsParameters& p, float* in, float* out) {
  const int32_t half = fft_size_ / 2;
  const float ratio = SemitonesToRatio(p.pitch);
  // DC and Nyquist are dropped before analysis, so bin 0 reaches the textures with magnitude 0.
  in[0] = 0.0f;
  in[half] = 0.0f;
  // When frozen, RectangularToPolar is skipped too. phase_deltas_ then keep their last analysed
  // values, and AccumulatePhases goes on advancing by them.
  if (!p.freeze) {
    RectangularToPolar(in);
    RecordIntoTextures(in, p.position, p.stft_refresh_rate);
  }
  // Data path: textures to out, warp out to in, shift in to out, shape out in place. Phases are
  // then written into out's upper half, and out is converted back to rectangular.
  ReadTextures(p.position, out);
  WarpMagnitudes(out, in, p.stft_warp);
  ShiftMagnitudes(in, out, ratio);
  ShapeMagnitudes(out, p.stft_quantization);
  AccumulatePhases(out, ratio, p.stft_phase_randomization);
  PolarToRectangular(out);
  // Bins above num_bins_ in both halves are cleared, since the steps above never write them.
  for (int32_t k = num_bins_; k < half; ++k) {
    out[k] = 0.0f;
    out[half + k] = 0.0f;
  }
  out[0] = 0.0f;
  out[half] = 0.0f;
}

// Magnitude is y * s, the square root of s. Dividing the smaller part by the magnitude gives an
// index 0..512 into the arcsine table. When the imaginary part is larger, the angle is measured
// down from a quarter turn (16384). For example, re = -1 and im = 1 read index 362, about 8192.
// The signs differ, so this becomes -8192, and re < 0 adds 32768, giving 24576, which is 135
// degrees.
void StftFrameWarp::RectangularToPolar(float* frame) {
  const uint16_t* arcsine = GetCloudsTables().arcsine;
  const int32_t half = fft_size_ / 2;
  for (int32_t k = 1; k < num_bins_; ++k) {
    const float re = frame[k];
    const float im = frame[half + k];
    const float s = re * re + im * im;
    float magnitude = 0.0f;
    uint16_t angle = 0;
    // An all-zero bin gets magnitude 0 and angle 0.
    if (s != 0.0f) {
      const float y = FastInverseSqrt(s);
      magnitude = y * s;
      const float are = std::fabs(re), aim = std::fabs(im);
      int32_t theta;
      if (aim <= are) {
        int32_t i = static_cast<int32_t>(512.0f * y * aim + 0.5f);
        theta = arcsine[i > 512 ? 512 : i];
      } else {
        int32_t i = static_cast<int32_t>(512.0f * y * are + 0.5f);
        theta = 16384 - arcsine[i > 512 ? 512 : i];
      }
      if ((re < 0.0f) != (im < 0.0f)) theta = -theta;
      if (re < 0.0f) theta += 32768;
      angle = static_cast<uint16_t>(theta);
    }
    frame[k] = magnitude;
    // uint16 arithmetic wraps the difference, e.g. 100 - 65000 gives 636.
    phase_deltas_[k] = static_cast<uint16_t>(angle - phases_[k]);
    phases_[k] = angle;
  }
}

// Each texture moves by its Locate weight, and three refresh regimes apply. Below 0.5, a bin is
// updated only when the shifted random word is at or below r²·262140. From 0.5 up to 0.75 the pull
// is 1 at 0.5, falling to 0.5. From 0.75 up, the texture leaks: it settles at v/u times the
// magnitude, which is 1 at r = 0.75 and about 0.745/0.15 ≈ 5 at r = 1.
void StftFrameWarp::RecordIntoTextures(const float* magnitudes, float position, float refresh_rate) {
  const TexturePair tp = Locate(position, num_textures_);
  float* t0 = textures_[tp.i0];
  float* t1 = textures_[tp.i1];
  const float g0 = 1.0f - tp.f;
  const float g1 = tp.f;
  const int32_t bins = num_bins_;
  const float r = refresh_rate;
  if (r < 0.5f) {
    const uint32_t threshold = static_cast<uint32_t>(r * r * 262140.0f);
    for (int32_t k = 0; k < bins; ++k) {
      if ((SharedRandomState::GetWord() >> 16) <= threshold) {
        t0[k] += g0 * (magnitudes[k] - t0[k]);
        t1[k] += g1 * (magnitudes[k] - t1[k]);
      }
    }
  } else if (r < 0.75f) {
    const float c = 2.0f - 2.0f * r;
    for (int32_t k = 0; k < bins; ++k) {
      t0[k] += g0 * c * (magnitudes[k] - t0[k]);
      t1[k] += g1 * c * (magnitudes[k] - t1[k]);
    }
  } else {
    const float u = 1.55f - 1.4f * r;
    const float d = 1.4f * r - 1.05f;
    const float v = 2.0f * d * d + 0.5f;
    for (int32_t k = 0; k < bins; ++k) {
      t0[k] = t0[k] * (1.0f - g0 * u) + g0 * v * magnitudes[k];
      t1[k] = t1[k] * (1.0f - g1 * u) + g1 * v * magnitudes[k];
    }
  }
}

// Linear blend between the two textures Locate picks, with the same fraction that recording used.
void StftFrameWarp::ReadTextures(float position, float* out) const {
  const TexturePair tp = Locate(position, num_textures_);
  const float* t0 = textures_[tp.i0];
  const float* t1 = textures_[tp.i1];
  for (int32_t k = 0; k < num_bins_; ++k) out[k] = t0[k] + tp.f * (t1[k] - t0[k]);
}

// WARP 0..1 maps to 0..4 along the rows, so at 1 row 4 reads its duplicate in row 5. At WARP 0.5,
// row 2 gives y = x, so q ≈ k and dst[k] ≈ src[k]. dst[0] is never written here.
void StftFrameWarp::WarpMagnitudes(const float* src, float* dst, float warp) const {
  const int32_t bins = num_bins_;
  if (bins < 2) return;
  float x4 = 4.0f * warp;
  x4 = x4 < 0.0f ? 0.0f : (x4 > 4.0f ? 4.0f : x4);
  const int32_t row = static_cast<int32_t>(x4);
  const float phi = x4 - static_cast<float>(row);
  float c[4];
  for (int i = 0; i < 4; ++i) {
    c[i] = kWarpCoefficients[row][i] + phi * (kWarpCoefficients[row + 1][i] - kWarpCoefficients[row][i]);
  }
  const float step = 1.0f / static_cast<float>(bins);
  const float last = static_cast<float>(bins - 1);
  float x = 0.0f;
  for (int32_t k = 1; k < bins; ++k) {
    x += step;
    const float y = ((c[0] * x + c[1]) * x + c[2]) * x + c[3];
    float q = y * static_cast<float>(bins);
    // The curves overshoot 0..1 by a hair at their ends; stay on the bins.
    q = q < 0.0f ? 0.0f : (q > last ? last : q);
    const int32_t i = static_cast<int32_t>(q);
    const float next = i + 1 < bins ? src[i + 1] : src[i];
    dst[k] = src[i] + (q - static_cast<float>(i)) * (next - src[i]);
  }
}

// Above 1, each output bin reads src at e = 1 + (k-1)/ratio. At ratio 2, bin 2k-1 reads exactly
// src[k]. Below 1, each source bin is split between the two output bins around 1 + (k-1)·ratio. At
// ratio 0.5, src[3] lands wholly on dst[2].
void StftFrameWarp::ShiftMagnitudes(const float* src, float* dst, float ratio) const {
  const int32_t bins = num_bins_;
  if (ratio == 1.0f) {
    for (int32_t k = 0; k < bins; ++k) dst[k] = src[k];
    return;
  }
  if (ratio > 1.0f) {
    const float step = 1.0f / ratio;
    float e = 1.0f;
    dst[0] = 0.0f;
    for (int32_t k = 1; k < bins; ++k) {
      const int32_t i = static_cast<int32_t>(e);
      const float f = e - static_cast<float>(i);
      dst[k] = src[i] + f * (src[i + 1] - src[i]);
      e += step;
    }
    return;
  }
  for (int32_t k = 0; k < bins; ++k) dst[k] = 0.0f;
  float e = 1.0f;
  for (int32_t k = 1; k < bins; ++k) {
    const int32_t i = static_cast<int32_t>(e);
    const float f = e - static_cast<float>(i);
    dst[i] += (1.0f - f) * src[k];
    dst[i + 1] += f * src[k];
    e += ratio;
  }
}

// Up to 0.48, magnitudes are truncated to multiples of 1/scale, where s runs from 20 at q = 0 to
// about 119.5 at 0.48. From 0.48 to 0.52 nothing changes. From 0.52 up, the peak-normalised
// magnitude m is bent toward 4m(1-m)³ by b, which runs up to 0.96. At q = 1, m = 0.25 becomes
// about 0.415. Bin 0 counts toward the peak but is not reshaped.
void StftFrameWarp::ShapeMagnitudes(float* o, float q) const {
  const int32_t bins = num_bins_;
  if (q <= 0.48f) {
    const float s = 432.0f * q * q + 20.0f;
    const int32_t whole = static_cast<int32_t>(s);
    const int32_t frac = static_cast<int32_t>((s - static_cast<float>(whole)) * 256.0f);
    const float scale = 0.5f * SemitoneWholeRatios()[whole] * SemitoneFractionRatios()[frac] /
                        static_cast<float>(fft_size_);
    const float inverse = 1.0f / scale;
    for (int32_t k = 0; k < bins; ++k) o[k] = std::trunc(o[k] * scale) * inverse;
  } else if (q >= 0.52f) {
    float peak = o[0];
    for (int32_t k = 1; k < bins; ++k) {
      if (o[k] > peak) peak = o[k];
    }
    const float b = 2.0f * q - 1.04f;
    const float norm = 1.0f / (peak + 0.0001f);
    for (int32_t k = 1; k < bins; ++k) {
      const float m = o[k] * norm;
      const float u = 1.0f - m;
      o[k] = peak * (m - b * (m - 4.0f * m * u * u * u));
    }
  }
}

// The output phase is the stored phase before this frame's advance. The stored phase then moves by
// ratio times the analysed delta, e.g. ratio 2 and delta 1000 add 2000, wrapping at 65536. The
// random offset goes only into the output, so it never builds up in phases_.
void StftFrameWarp::AccumulatePhases(float* frame, float ratio, float randomization) {
  const int32_t half = fft_size_ / 2;
  const int32_t bins = num_bins_;
  float* phase_out = frame + half;
  for (int32_t k = 0; k < bins; ++k) {
    phase_out[k] = static_cast<float>(phases_[k]);
    phases_[k] = static_cast<uint16_t>(phases_[k] +
                                       static_cast<uint32_t>(ratio * static_cast<float>(phase_deltas_[k])));
  }
  // Randomization below 0.05 clamps a to 0, which means no offset. At 1, w = 32768 and the offset
  // is 2n, up to about a full turn either way.
  float a = 1.06f * randomization - 0.053f;
  a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  const int32_t w = static_cast<int32_t>(a * a * 32768.0f);
  for (int32_t k = 0; k < bins; ++k) {
    const int32_t n = static_cast<int32_t>(SharedRandomState::GetWord()) >> 16;
    phase_out[k] += static_cast<float>((n * w) >> 14);
  }
}

// A phase plus its random offset can leave 0..65535, so it is wrapped first. Shifting by 6 gives a
// table index 0..1023, and the cosine is read 256 entries later.
void StftFrameWarp::PolarToRectangular(float* frame) const {
  const float* sine = GetCloudsTables().sine;
  const int32_t half = fft_size_ / 2;
  for (int32_t k = 1; k < num_bins_; ++k) {
    int32_t phase = static_cast<int32_t>(frame[half + k]) % 65536;
    if (phase < 0) phase += 65536;
    const int32_t i = phase >> 6;
    const float m = frame[k];
    frame[k] = m * sine[i + 256];
    frame[half + k] = m * sine[i];
  }
}

}  // namespace fent
