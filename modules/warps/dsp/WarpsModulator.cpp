/*
 * Renders one block: the first input channel frequency-modulates the carrier oscillators, and the
 * second goes through the amplifier as the modulator. Below ALGORITHM 0.7 both signals are
 * upsampled six times, combined by a morphing kernel and decimated. From 0.7 up the vocoder shapes
 * the carrier by the modulator, and around 0.7 the result fades to the plain modulator. previous_
 * keeps the last block's clamped knobs so each block ramps from them, and shifter mode hands the
 * whole block to the shifter.
 */
#include "modules/warps/dsp/WarpsModulator.h"

#include <cstring>

#include "core/dsp/SaturateInt16.h"
#include "modules/warps/dsp/WarpsCurves.h"
#include "core/dsp/Float4.h"
#include "modules/warps/dsp/WarpsPitchTables.h"
#include "modules/warps/dsp/WarpsQuadratureOscillator.h"
#include "modules/warps/dsp/WarpsXmodKernels.h"

namespace fent::warps {

// Row q is one interpolation phase, and the rows mirror each other: row 5 is row 0 reversed, and
// row 3 is row 2 reversed.
const float kWarpsUpsamplerTaps[kWarpsOversampling][8] = {
    {0.00043572785f, -0.028531088f, -0.006569014f, 0.30837446f, 0.5342583f, 0.24104832f,
     -0.027007807f, -0.021127934f},
    {-0.0022970294f, -0.035528682f, 0.024070896f, 0.3737697f, 0.5162356f, 0.17589329f,
     -0.038365196f, -0.014338992f},
    {-0.0047038104f, -0.04069863f, 0.06526452f, 0.43289238f, 0.48157284f, 0.11641657f,
     -0.042289812f, -0.008774605f},
    {-0.008774605f, -0.042289812f, 0.11641657f, 0.48157284f, 0.43289238f, 0.06526452f,
     -0.04069863f, -0.0047038104f},
    {-0.014338992f, -0.038365196f, 0.17589329f, 0.5162356f, 0.3737697f, 0.024070896f,
     -0.035528682f, -0.0022970294f},
    {-0.021127934f, -0.027007807f, 0.24104832f, 0.5342583f, 0.30837446f, -0.006569014f,
     -0.028531088f, 0.00043572785f},
};

namespace {

// The first half of the symmetric 48-tap 6:1 decimator (tap 47 - i = tap i).
constexpr float kHalfDownsampler[24] = {
    0.00007262131f, -0.00038283825f, -0.0007839684f, -0.0014624341f, -0.002389832f,
    -0.0035213223f, -0.004755181f,   -0.005921447f,  -0.006783105f,  -0.0070483023f,
    -0.0063941996f, -0.0045013013f,  -0.0010948357f, 0.0040118163f,  0.010877421f,
    0.019402761f,   0.02931555f,     0.04017472f,    0.05139574f,    0.06229495f,
    0.072148725f,   0.08026214f,     0.08603927f,    0.08904305f,
};

struct DownsamplerTaps {
  float t[48];
};

// Mirrors the half table at compile time, so tap 47-i equals tap i.
constexpr DownsamplerTaps MakeDownsamplerTaps() {
  DownsamplerTaps taps{};
  for (int i = 0; i < 24; ++i) {
    taps.t[i] = kHalfDownsampler[i];
    taps.t[47 - i] = kHalfDownsampler[i];
  }
  return taps;
}
constexpr DownsamplerTaps kDownsampler = MakeDownsamplerTaps();

// ALGORITHM as a kernel index and morph fraction.
void KernelOf(float algorithm, int* k, float* fraction) {
  // Eight kernel positions per unit but only six kernels: 0.3 gives x=2.4, which is kernel 2 at
  // fraction 0.4. Values from 0.75 up hold kernel 5 at 0.999, and NaN becomes kernel 0 at fraction
  // 0.
  float x = 8.0f * algorithm;
  if (x > 5.999f) x = 5.999f;
  if (!(x > 0.0f)) x = 0.0f;
  *k = static_cast<int>(x);
  *fraction = x - static_cast<float>(*k);
}

// TIMBRE shaped by ALGORITHM.
float ShapedParameter(float timbre, float algorithm) {
  // TIMBRE 0 and 1 stay where they are for any ALGORITHM, and values in between bend down as
  // ALGORITHM grows. For example, TIMBRE 0.5 at ALGORITHM 0.5 gives 0.375.
  return timbre * (1.0f + (timbre - 1.0f) * algorithm);
}

float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace

const float* WarpsDownsamplerTaps() { return kDownsampler.t; }

void WarpsModulator::Init(float sample_rate) {
  // Build every table now, not on the audio thread.
  WarpsPitchHigh();
  WarpsCrossfadeUp();
  WarpsQuadratureWave(0, 0);

  params_ = WarpsModulatorParams{};
  previous_ = WarpsModulatorParams{};
  previous_.carrier_wave = 0;
  previous_.note = 48.0f;
  amplifier_.Init();
  oscillator_[0].Init(sample_rate);
  oscillator_[1].Init(sample_rate);
  upsample_carrier_.Init(&kWarpsUpsamplerTaps[0][0]);
  upsample_modulator_.Init(&kWarpsUpsamplerTaps[0][0]);
  downsample_.Init(kDownsampler.t);
  vocoder_.Init(sample_rate);
  shifter_.Init(sample_rate);
  output_gain_ = 1.0f;
  std::memset(fm_, 0, sizeof fm_);
  std::memset(carrier_, 0, sizeof carrier_);
  std::memset(modulator_, 0, sizeof modulator_);
  std::memset(aux_, 0, sizeof aux_);
  std::memset(carrier_6x_, 0, sizeof carrier_6x_);
  std::memset(modulator_6x_, 0, sizeof modulator_6x_);
}

void WarpsModulator::Process(const WarpsStereoFrame* in, WarpsStereoFrame* out, int n) {
  if (n <= 0) return;
  if (n > kWarpsMaxBlock) n = kWarpsMaxBlock;
  // Knob values from outside are held to their ranges (NaN to 0).
  WarpsModulatorParams& p = params_;
  // Clamping writes back into params_, so params() and previous_ both see the held values.
  p.carrier_drive = Clamp01(p.carrier_drive);
  p.modulator_drive = Clamp01(p.modulator_drive);
  p.algorithm = Clamp01(p.algorithm);
  p.timbre = Clamp01(p.timbre);
  p.shift = Clamp01(p.shift);
  // This also catches NaN, because every comparison with NaN fails.
  if (!(p.note > -200.0f && p.note < 400.0f)) p.note = 48.0f;
  if (p.carrier_wave < 1) p.carrier_wave = 1;
  if (p.carrier_wave > 3) p.carrier_wave = 3;

  if (p.shifter_on) {
    // The oscillators, filters and vocoder of the other path are not called here, so their state
    // waits for the next cross-modulation block.
    shifter_.Process(p, previous_, in, out, n);
    previous_ = p;
    return;
  }

  float* const c = carrier_;
  float* const m = modulator_;
  float* const a = aux_;
  // blend is 0 up to ALGORITHM 0.675, 0.5 at 0.7 and 1 from 0.725.
  float blend = 20.0f * p.algorithm - 13.5f;
  blend = blend < 0.0f ? 0.0f : (blend > 1.0f ? 1.0f : blend);

  amplifier_.Process(in, m, n, p.modulator_drive, 1.0f - blend);

  for (int i = 0; i < n; ++i) fm_[i] = static_cast<float>(in[i].l) * (1.0f / 32768.0f);
  const int wave = p.carrier_wave - 1;
  // At blend 0 only the carrier wave plays, at half scale in c and full scale in a. In between, a
  // fades to the companion wave (wave+2 on the second oscillator), and c fades from the half-scale
  // carrier to the companion times its returned gain g, both by 2*blend. From blend 0.5 up only
  // the companion is rendered.
  if (blend == 0.0f) {
    oscillator_[0].Render(wave, fm_, a, n, p.note);
    for (int i = 0; i < n; ++i) c[i] = 0.5f * a[i];
  } else if (blend < 0.5f) {
    oscillator_[0].Render(wave, fm_, c, n, p.note);
    const float g = oscillator_[1].Render(wave + 2, fm_, a, n, p.note);
    const float amount = 2.0f * blend;
    for (int i = 0; i < n; ++i) {
      const float first = c[i], second = a[i];
      a[i] = first + amount * (second - first);
      c[i] = 0.5f * first + amount * (g * second - 0.5f * first);
    }
  } else {
    const float g = oscillator_[1].Render(wave + 2, fm_, a, n, p.note);
    for (int i = 0; i < n; ++i) c[i] = g * a[i];
  }

  if (blend < 0.5f) {
    const int n6 = kWarpsOversampling * n;
    upsample_carrier_.Process(c, carrier_6x_, n);
    upsample_modulator_.Process(m, modulator_6x_, n);
    int k, k0;
    float f1, f0;
    KernelOf(p.algorithm, &k, &f1);
    KernelOf(previous_.algorithm, &k0, &f0);
    if (k0 != k) f0 = f1;  // no ramp across a change of algorithm
    const float p1 = ShapedParameter(p.timbre, p.algorithm);
    const float p0 = ShapedParameter(previous_.timbre, previous_.algorithm);
    const float scale = 1.0f / static_cast<float>(n6);
    // p and the fraction ramp over the n6 oversampled frames from the previous block's values, and
    // the decimator then reads carrier_6x_ back into c.
    WarpsXmodKernel(k, modulator_6x_, carrier_6x_, n6, p0, (p1 - p0) * scale, f0, (f1 - f0) * scale);
    downsample_.Process(carrier_6x_, c, n6);
  } else {
    // Release rises from 0 at ALGORITHM 0.75 and below to 1 at 1.0 along the (2-v)v curve.
    float amount = 4.0f * p.algorithm - 3.0f;
    amount = amount < 0.0f ? 0.0f : (amount > 1.0f ? 1.0f : amount);
    vocoder_.set_release((2.0f - amount) * amount);
    vocoder_.set_formant_shift(p.timbre);
    vocoder_.Process(m, c, c, n);
    // Flipped so the fade below measures the distance back to 0.7: ALGORITHM 0.7 gives 0.5, and
    // 0.725 and above give 0.
    blend = 1.0f - blend;
  }

  if (blend != 0.0f) {
    // amount reaches 1 at blend 0.5, so both paths give exactly the modulator at 0.7. For example,
    // ALGORITHM 0.6875 has blend 0.25 and mixes the kernel output and the modulator half and half.
    const float amount = 2.0f * blend;
    for (int i = 0; i < n; ++i) c[i] += amount * (m[i] - c[i]);
  }

  // Four frames at a time: both channels saturated, then interleaved.
  const float result_scale = 32768.0f * output_gain_;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // The result is scaled by output_gain_, and the second channel is the auxiliary oscillator at
    // half scale.
    const Short4 l = __builtin_convertvector(SaturateInt16x4(Load4(c + i) * result_scale), Short4);
    const Short4 r = __builtin_convertvector(SaturateInt16x4(Load4(a + i) * 16384.0f), Short4);
    // Interleaves the channels as l0 r0 l1 r1 and so on, which matches the frame layout the
    // static_assert checks by size.
    const Short8 frames = __builtin_shufflevector(l, r, 0, 4, 1, 5, 2, 6, 3, 7);
    static_assert(sizeof frames == 4 * sizeof(WarpsStereoFrame));
    std::memcpy(out + i, &frames, sizeof frames);
  }
  // Handles the frames left over when n is not a multiple of four.
  for (; i < n; ++i) {
    out[i].l = SaturateInt16(c[i] * result_scale);
    out[i].r = SaturateInt16(a[i] * 16384.0f);
  }
  // The next block ramps from these clamped values.
  previous_ = p;
}

}  // namespace fent::warps
