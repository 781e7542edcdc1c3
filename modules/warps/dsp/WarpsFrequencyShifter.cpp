/*
 * Shifts every partial of the summed input channels by the same number of hertz. Each sample is
 * mixed with filtered feedback of earlier output and soft-clipped, then split by the allpass
 * network and multiplied by the oscillator's quadrature pair into sum and difference sidebands.
 * TIMBRE spreads these sidebands over left and right. The oscillator renders the block into q1_
 * and q2_ first, and feedback_ carries the feedback state between blocks.
 */
#include "modules/warps/dsp/WarpsFrequencyShifter.h"

#include <cmath>

#include "core/dsp/SaturateInt16.h"
#include "core/dsp/SemitoneRatio.h"
#include "core/dsp/SoftClip.h"
#include "modules/warps/dsp/WarpsCurves.h"

namespace fent::warps {

// Stage k uses entry k: the even entries make the first chain (nine stages), the odd entries the
// second (eight).
const float kWarpsHilbertCoefficients[kWarpsHilbertStages] = {
    0.99991745f, 0.99971604f, 0.99938977f, 0.99879527f, 0.99767184f, 0.99552798f,
    0.99143153f, 0.98361999f, 0.96880168f, 0.94097668f, 0.88971472f, 0.79847848f,
    0.64546841f, 0.41181087f, 0.097256668f, -0.27753863f, -0.71763569f,
};

float WarpsShiftHz(float algorithm) {
  // The negated test also sends NaN to 0, which gives -2048 Hz.
  if (!(algorithm > 0.0f)) algorithm = 0.0f;
  if (algorithm > 1.0f) algorithm = 1.0f;
  const float x = std::fabs(algorithm - 0.5f);
  const float direction = algorithm >= 0.5f ? 1.0f : -1.0f;
  float amount;
  // Within 0.2 of the middle the shift grows as a cube: 0.6 gives x=0.1 and 500*0.001=0.5 Hz. At
  // x=0.2 it reaches 4 Hz, where the other branch starts at s=128, no semitones.
  if (2.0f * x <= 0.4f) {
    amount = 500.0f * x * x * x;
  } else {
    // 4 Hz * 2^((360x - 72) / 12): the whole-semitone table read directly.
    const float s = 56.0f + 360.0f * x;
    const int whole = static_cast<int>(s);
    // Fraction is 0..255 steps of a semitone. For example, algorithm 0.9 gives x=0.4 and s=200,
    // which is 72 semitones, so 4*64=256 Hz.
    const int fraction = static_cast<int>((s - static_cast<float>(whole)) * 256.0f);
    amount = 4.0f * SemitoneWholeRatios()[whole] * SemitoneFractionRatios()[fraction];
  }
  return direction * amount;
}

void WarpsFrequencyShifter::Init(float sample_rate) {
  oscillator_.Init(1.0f / sample_rate);
  network_.Init();
  feedback_ = 0.0f;
}

void WarpsFrequencyShifter::Process(const WarpsModulatorParams& params,
                                    const WarpsModulatorParams& previous, const WarpsStereoFrame* in,
                                    WarpsStereoFrame* out, int n) {
  if (n <= 0) return;
  // q1_ and q2_ hold kMaxFrames samples, so frames past that are not written.
  if (n > kMaxFrames) n = kMaxFrames;
  const int wave = params.carrier_wave < 1 ? 1 : (params.carrier_wave > 3 ? 3 : params.carrier_wave);
  // Waves 1, 2 and 3 become oscillator positions 0, 0.5 and 1. The shift is taken from params
  // alone and is not ramped.
  oscillator_.Render(q1_, q2_, n, static_cast<float>(wave - 1) * 0.5f, WarpsShiftHz(params.shift));

  const float* up_curve = WarpsCrossfadeUp();
  const float* down_curve = WarpsCrossfadeDown();
  const float scale = 1.0f / static_cast<float>(n);
  const float d0_step = (params.carrier_drive - previous.carrier_drive) * scale;
  const float d1_step = (params.modulator_drive - previous.modulator_drive) * scale;
  const float p_step = (params.timbre - previous.timbre) * scale;
  float d0 = previous.carrier_drive, d1 = previous.modulator_drive, p = previous.timbre;
  float state = feedback_;
  // Steps are added before use, so frame n-1 lands exactly on params.
  for (int i = 0; i < n; ++i) {
    d0 += d0_step;
    d1 += d1_step;
    p += p_step;
    const float x = (static_cast<float>(in[i].l) + static_cast<float>(in[i].r)) * (1.0f / 32768.0f);
    // These are two chained (2-v)v curves: carrier drive 0.5 gives a=0.75 and fb=0.9375, while 0
    // and 1 map to themselves.
    const float a = (2.0f - d0) * d0;
    const float fb = (2.0f - a) * a;
    // The feedback gain is fb at TIMBRE 0.5 and rises to 1.5*fb at either end.
    const float s = x + fb * (1.0f + 2.0f * (p - 0.5f) * (p - 0.5f)) * state;
    // fb also fades from dry x to the clipped sum, so a carrier drive of 0 passes x unchanged.
    const float h = x + fb * (SoftClip(s) - x);
    float chain_a, chain_b;
    network_.Process(h, &chain_a, &chain_b);
    const float up = q1_[i] * chain_a + q2_[i] * chain_b;
    const float down = q1_[i] * chain_a - q2_[i] * chain_b;
    const float u = WarpsCurveAt(up_curve, p);
    const float dn = WarpsCurveAt(down_curve, p);
    // At TIMBRE 0 the up curve is 0 and the down curve about 0.707, so left carries only up and
    // right only down. TIMBRE 1 swaps them.
    const float wet_left = dn * up + u * down;
    const float wet_right = u * up + dn * down;
    const float left = wet_left + (1.0f - d1) * (x - wet_left);
    const float right = wet_right + (1.0f - d1) * (x - wet_right);
    // A one-pole lowpass of the left wet signal with coefficient 0.2; this is what the next sample
    // feeds back.
    state += 0.2f * (wet_left - state);
    out[i].l = SaturateInt16(left * 32768.0f);
    out[i].r = SaturateInt16(right * 32768.0f);
  }
  feedback_ = state;
}

}  // namespace fent::warps
