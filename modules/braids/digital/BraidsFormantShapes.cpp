// Vowel-like shapes of the digital oscillator: the four ZERO shapes (a
// windowed carrier restarted every period), VOSIM, VOWEL (a 4-bit formant
// synthesiser with consonants), VOWEL FOF (five resonant filters on a saw)
// and HARMONICS (twelve additive partials).
#include <algorithm>

#include "core/dsp/SharedRandomState.h"
#include "modules/braids/analog/BraidsIntMath.h"
#include "modules/braids/analog/BraidsPitch.h"
#include "modules/braids/digital/BraidsDigitalCore.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

using braids::ClipSym;
using braids::Sine;

// Each master period windows a carrier that restarts at BraidsZeroStarts[v], while a half-period
// sine with alternating sign feeds an integrator; v (0..3) picks how these combine, and mix,
// rising with colour to 65532 at 16383 and falling back, crossfades them.
void BraidsDigitalCore::RenderZero(int16_t* out, int size) {
  braids::ZeroState& s = state.zero;
  const int v = shape - kDigitalZeroLpf;
  const uint32_t target = ComputePhaseIncrement(pitch + (timbre >> 1) - 1024);
  const uint32_t step = braids::RampStep(s.carrier_increment, target, size);
  const uint32_t half_start = (v == 0 || v == 2) ? 0x40000000u : 0x80000000u;
  const int32_t mix = colour < 16384 ? 4 * colour : 4 * (32767 - colour);
  for (int i = 0; i < size; ++i) {
    const uint32_t before = phase;
    phase += phase_increment;
    s.carrier_increment += step;
    // A wrap leaves phase below phase_increment, marking the first sample of a new period.
    if (phase < phase_increment) {
      s.carrier_phase = BraidsZeroStarts[v];
    } else {
      s.carrier_phase += s.carrier_increment;
    }
    // The top bit changes at half a period and at the wrap, so h flips sign twice per period.
    if ((before ^ phase) & 0x80000000u) {  // crossed half a period
      s.half_phase = half_start;
      s.sign = !s.sign;
    } else {
      s.half_phase += s.carrier_increment;
    }
    int32_t h = static_cast<int32_t>(
        (static_cast<int64_t>(65535 - ((phase >> 15) & 65535)) * Sine(s.half_phase)) >> 16);
    if (s.sign) h = -h;
    // Scaling by the carrier increment offsets the gain of summing a sine, which falls as its
    // frequency rises.
    s.integrator = ClipSym(static_cast<int32_t>(
        s.integrator + ((static_cast<int64_t>(h) * ((s.carrier_increment >> 14) & 65535)) >> 16)));
    // Below 16384 the window falls from 65535 to 0 across the period; above, it is a triangle
    // rising over the first half and falling over the second.
    int32_t w;
    if (colour < 16384) {
      w = 65535 - static_cast<int32_t>(phase >> 16);
    } else {
      w = static_cast<int32_t>((phase >> 15) & 65535);
      if (phase & 0x80000000u) w = 65535 - w;
    }
    const int32_t a = Sine(s.carrier_phase);
    int32_t b, c;
    if (v >= 2) {
      b = static_cast<int32_t>((static_cast<int64_t>(w) * a) >> 16);
      c = h;
    } else {
      // For v 0 and 1 the sine is lifted to 0..65535 before windowing and lowered after, so where
      // the window is 0 the output sits at -32768, not at zero.
      b = static_cast<int32_t>((static_cast<int64_t>(w) * (a + 32768)) >> 16) - 32768;
      c = v == 0 ? s.integrator : (h + s.integrator) >> 1;
    }
    out[i] = static_cast<int16_t>(braids::Clip16(braids::Crossfade(b, c, static_cast<uint32_t>(mix))));
  }
}

void BraidsDigitalCore::RenderVosim(int16_t* out, int size) {
  braids::VosimState& s = state.vosim;
  // Both formant increments come from TIMBRE and COLOR alone, so the formants stay put as the note
  // changes; both sines restart each period.
  const uint32_t i1 = ComputePhaseIncrement(timbre >> 1);
  const uint32_t i2 = ComputePhaseIncrement(colour >> 1);
  for (int i = 0; i < size; ++i) {
    phase += phase_increment;
    int32_t x = -24576;
    if (phase < phase_increment) {
      s.phase[0] = 0;
      s.phase[1] = 0;
    } else {
      s.phase[0] += i1;
      s.phase[1] += i2;
      const int32_t w = (braids::Interpolate824(BraidsVosimWindow, phase) >> 1) & 32767;
      // body spans 0..49152 and is never negative, so after a window of at most 32767 x lies
      // between -24576 and about 24575.
      const int32_t body = Sine(s.phase[0]) / 2 + Sine(s.phase[1]) / 4 + 24576;
      x = ((body * w) >> 15) - 24576;
    }
    // The pulses ride on a floor at -24576, so the wave's mean sits a third
    // to over a half of full scale below zero, more so as the note rises. A
    // DC blocker at 20 Hz centres it; the pulses are scaled by 11/16 first
    // so that, centred, they still fit the full scale.
    x = (x * 11) >> 4;
    // The +16384 rounds the feedback term to nearest before the shift.
    s.dc_out = x - s.dc_in + ((s.dc_out * 32725 + 16384) >> 15);
    s.dc_in = x;
    out[i] = static_cast<int16_t>(braids::Clip16(s.dc_out));
  }
}

void BraidsDigitalCore::RenderVowel(int16_t* out, int size) {
  braids::VowelState& s = state.vowel;
  const uint32_t scale = static_cast<uint32_t>(((colour >> 6) + 200) & 65535);
  if (strike) {
    strike = false;
    const uint32_t r = SharedRandomState::GetWord();
    // k falls in 0..7; rows 6 and 7 also set noise, which jitters where each period restarts.
    const int k = static_cast<int>(((r >> 16) + 1) & 7);
    for (int f = 0; f < 3; ++f) {
      s.increment[f] = scale * 4096u * static_cast<uint32_t>(BraidsVowelData[k][f]);
      s.level[f] = BraidsVowelData[k][3 + f];
    }
    s.noise = k >= 6 ? 4095 : 0;
    s.consonant_blocks = 159;
  } else if (s.consonant_blocks > 0) {
    --s.consonant_blocks;
  } else {
    // j runs 8..15 and the weights w and v add to 4096, so the blended increment is 4096 times the
    // blended table value, the same scale the strike branch uses.
    const int j = 8 + (timbre >> 12);
    const int32_t v = timbre & 4095;
    const int32_t w = 4096 - v;
    for (int f = 0; f < 3; ++f) {
      s.increment[f] = static_cast<uint32_t>(w * BraidsVowelData[j][f] + v * BraidsVowelData[j + 1][f]) * scale;
      s.level[f] = (w * BraidsVowelData[j][3 + f] + v * BraidsVowelData[j + 1][3 + f]) >> 12;
    }
    s.noise = 0;
  }
  for (int i = 0; i < size; ++i) {
    phase += phase_increment;
    for (int f = 0; f < 3; ++f) s.phase[f] += s.increment[f];
    const int32_t r = static_cast<int32_t>(SharedRandomState::GetWord()) >> 16;
    // With noise 4095 and r up to 32768 either way, the shift reaches about 2^27, a thirty-second
    // of a cycle.
    const uint32_t jittered = phase + static_cast<uint32_t>(s.noise * r);
    int32_t u = 0;
    if (jittered < phase_increment) {
      s.phase[0] = s.phase[1] = s.phase[2] = 0;
    } else {
      // The top 4 phase bits pick one of 16 steps of a cycle, each 16 entries wide, and level
      // picks the entry within it.
      const int32_t sum = BraidsFormantSine[16 * (s.phase[0] >> 28) + s.level[0]] +
                          BraidsFormantSine[16 * (s.phase[1] >> 28) + s.level[1]] +
                          BraidsFormantSquare[16 * (s.phase[2] >> 28) + s.level[2]];
      // The factor falls from 255 at the period's start to 0 at its end, a decay restarted every
      // period.
      u = braids::Clip16(sum * (255 - static_cast<int32_t>(phase >> 24)));
    }
    out[i] = static_cast<int16_t>(braids::Interpolate88(BraidsSaturation, u));
  }
}

void BraidsDigitalCore::RenderVowelFof(int16_t* out, int size) {
  braids::FofState& s = state.fof;
  if (init) {
    init = false;
    for (int k = 0; k < 5; ++k) s.lp[k] = s.bp[k] = 0;
  }
  // row and col pick one of 4 x 4 cells in a 5 x 5 grid per formant; the low 13 bits, times 8,
  // give 16-bit fractions for the bilinear blend.
  const int row = colour >> 13, col = timbre >> 13;
  const int64_t fr = (colour & 8191) * 8, fc = (timbre & 8191) * 8;
  int64_t coefficient[5], amplitude[5];
  for (int k = 0; k < 5; ++k) {
    auto bilinear = [&](const int16_t* grid) {
      const int64_t a = grid[25 * row + 5 * col + k], b = grid[25 * row + 5 * (col + 1) + k];
      const int64_t c = grid[25 * (row + 1) + 5 * col + k], d = grid[25 * (row + 1) + 5 * (col + 1) + k];
      const int64_t top = a + (((b - a) * fc) >> 16);
      const int64_t bottom = c + (((d - c) * fc) >> 16);
      return top + (((bottom - top) * fr) >> 16);
    };
    const int32_t position = static_cast<int32_t>(bilinear(BraidsFofFormants));
    coefficient[k] = braids::InterpolateIndex(BraidsSvfFrequency, (position >> 7) + 12, position & 127, 7);
    amplitude[k] = bilinear(BraidsFofAmplitudes);
  }
  // One value per two output samples, so the phase steps twice as far.
  const uint32_t increment = phase_increment << 1;
  for (int i = 0; i < size; i += 2) {
    int32_t self = s.next_sample;
    int32_t next = 0;
    phase += increment;
    // The saw is output one step late: on a wrap BlepJump shares the drop of 32768 between self
    // and next by where inside the step the wrap fell.
    if (phase < increment) braids::BlepJump(self, next, -32768, braids::JumpFraction(phase, increment));
    next += static_cast<int32_t>(phase >> 17);
    s.next_sample = next;
    const int64_t x = self;
    int64_t sum = 0;
    for (int k = 0; k < 5; ++k) {
      // Each formant is a two-integrator state-variable filter with damping 1/64, a narrow band;
      // only its band-pass output is summed, weighted by the formant's amplitude.
      s.lp[k] = ClipSym(static_cast<int32_t>(s.lp[k] + ((coefficient[k] * s.bp[k]) >> 15)));
      s.bp[k] = ClipSym(static_cast<int32_t>(
          s.bp[k] + ((coefficient[k] * (x - (s.lp[k] + (s.bp[k] >> 6)))) >> 15)));
      sum += amplitude[k] * s.bp[k];
    }
    const int32_t y = ClipSym(static_cast<int32_t>(sum >> 17));
    braids::WriteHalfRate(out, i, size, s.previous, y);
  }
}

void BraidsDigitalCore::RenderHarmonics(int16_t* out, int size) {
  braids::HarmonicsState& s = state.harmonics;
  // centre runs 0..3071 at 256 per partial, so TIMBRE moves the peak from the first partial
  // towards the twelfth.
  const int64_t centre = (3 * timbre) >> 5;
  const int64_t c = colour < 16384 ? colour >> 6 : (colour >> 6) ^ 511;
  // c folds colour into a triangle 0..255; width is 4 at either end, a narrow peak, and (63 x 63)
  // + 4 = 3973 at c = 255.
  const int64_t width = ((c * c) >> 10) * ((c * c) >> 10) + 4;
  const int64_t second = (static_cast<int64_t>(colour) * colour / 256) & 0x7FFF80;
  int64_t target[12];
  int64_t total = 0;
  for (int k = 0; k < 12; ++k) {
    const int64_t d1 = 256 * k - centre;
    const int64_t d2 = 256 * (k - 6) - centre / 2;
    // At d1 = 0 the first term is 4194304 / 128 = 32768; the second peak sits past partial 6, half
    // as far along, with a height growing as colour squared.
    target[k] = 4194304 / ((d1 * d1) / width + 128) + second / ((d2 * d2) / width + 128);
    total += target[k];
  }
  // norm scales the targets so that after the >> 16 below they add to about 32767.
  const int64_t norm = 0x7FFFFFFF / std::max<int64_t>(total, 1);
  const uint32_t increment = phase_increment << 1;
  bool audible = true;
  for (int k = 0; k < 12; ++k) {
    const int64_t n = k + 1;
    // Partials that would reach the top of the band are dropped, and all
    // above them.
    if (static_cast<uint64_t>(increment) >= static_cast<uint64_t>(16384 / n + 1) * 65536) audible = false;
    target[k] = audible ? (target[k] * norm) >> 16 : 0;  // sums to full scale
  }
  for (int i = 0; i < size; i += 2) {
    phase += increment;
    int64_t sum = 0;
    for (int k = 0; k < 12; ++k) {
      sum += static_cast<int64_t>(s.amplitude[k]) * Sine(phase * static_cast<uint32_t>(k + 1));
      // Each amplitude moves 1/256 of the way to its target per step, so changes glide.
      s.amplitude[k] += static_cast<int32_t>((target[k] - s.amplitude[k]) >> 8);
    }
    const int32_t y = ClipSym(static_cast<int32_t>(std::clamp<int64_t>(sum >> 15, -32767, 32767)));
    braids::WriteHalfRate(out, i, size, s.previous, y);
  }
}

}  // namespace fent
