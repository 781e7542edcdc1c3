/*
 * Renders one block of a braids shape into 16-bit samples. Render clamps the block to at most 24
 * samples and dispatches on shape. Shapes 0..12 set shape, pitch and parameter on up to three
 * analog cores, render into out and aux_buffer, and mix them per sample. SAW COMB renders an
 * analog saw into out ahead of the digital comb shape, and every other shape goes to the digital
 * core. previous_colour is stored after each block so the next block's COLOR crossfades ramp from
 * it, and filter_state carries MORPH's filter across blocks.
 */
#include "modules/braids/BraidsShapeVoice.h"

#include <algorithm>

#include "modules/braids/analog/BraidsIntMath.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent {

using braids::Crossfade;

// Each 512-wide span of x is flat at entry k for its first 256 values, then ramps towards entry
// k+1. For example, x = 1279 returns entry 2, and x = 1500 returns entry 2 plus 220/256 of the
// step to entry 3. x = 32767 reads entry 64.
int32_t BraidsTripleInterval(int32_t x) {
  x = std::clamp(x, 0, 32767);
  const int32_t k = x >> 9;
  const int32_t k2 = ((x >> 8) + 1) >> 1;
  const int32_t a = BraidsTripleIntervals[k];
  const int32_t b = BraidsTripleIntervals[k2];
  return a + (((b - a) * ((x & 255) << 8)) >> 16);
}

// Setting previous_colour to colour makes the first block's COLOR ramp flat.
void BraidsShapeVoice::Init() {
  for (BraidsAnalogCore& c : cores) c.Init();
  digital.Init();
  filter_state = 0;
  previous_colour = colour;
  digital.strike = true;
  digital.init = true;
}

// Ramps linearly from previous_colour towards colour. For example, with size 24, previous 0 and
// colour 32767, k = 12 gives 12 * 1365 = 16380, and (16380 * 32767) >> 15 = 16379. At k = 24 the
// ramp stops just short of colour.
int32_t BraidsShapeVoice::RampedColour(int k, int size) const {
  return previous_colour + (((k * (32767 / size)) * (colour - previous_colour)) >> 15);
}

void BraidsShapeVoice::Render(const uint8_t* sync_in, int16_t* out, int size) {
  size = std::clamp(size, 0, kBraidsBlockSize);
  // A zero size leaves out and previous_colour untouched.
  if (size == 0) return;
  switch (shape) {
    case kShapeCsaw: RenderCsaw(sync_in, out, size); break;
    case kShapeMorph: RenderMorph(sync_in, out, size); break;
    case kShapeSawSquare: RenderSawSquare(sync_in, out, size); break;
    case kShapeFold: RenderFold(sync_in, out, size); break;
    case kShapeSquarePulse: RenderSquarePulse(sync_in, out, size); break;
    case kShapeSubSquare:
    case kShapeSubSaw: RenderSub(sync_in, out, size); break;
    case kShapeSyncSquare:
    case kShapeSyncSaw: RenderSync(sync_in, out, size); break;
    case kShapeTriSawX3:
    case kShapeSquareX3:
    case kShapeTriX3:
    case kShapeSineX3: RenderTriple(sync_in, out, size); break;
    case kShapeSawComb:
      // Core 0 renders a plain saw into out before the digital comb shape is rendered into the
      // same buffer.
      cores[0].shape = kBraidsSaw;
      cores[0].pitch = pitch;
      cores[0].parameter = 0;
      cores[0].Render(sync_in, out, nullptr, size);
      RenderDigital(sync_in, out, size, kDigitalComb);
      break;
    // Shapes 13..46 become digital shapes 0..33, and out-of-range values are clamped to the ends.
    default: RenderDigital(sync_in, out, size, std::clamp(shape, 13, 46) - 13); break;
  }
  previous_colour = colour;
}

void BraidsShapeVoice::SetDigitalPitch() {
  // High notes glide: averaging the new pitch with the current one hides
  // zipper steps where the digital shapes are most sensitive.
  if (pitch >= 11521 && digital.pitch >= 11521) {
    digital.pitch = static_cast<int16_t>((pitch + digital.pitch) >> 1);
  } else {
    digital.pitch = pitch;
  }
  digital.timbre = timbre;
  digital.colour = colour;
}

void BraidsShapeVoice::RenderDigital(const uint8_t* sync, int16_t* out, int size, int32_t digital_shape) {
  SetDigitalPitch();
  digital.shape = digital_shape;
  digital.Render(sync, out, size);
}

void BraidsShapeVoice::RenderCsaw(const uint8_t* sync, int16_t* out, int size) {
  BraidsAnalogCore& c = cores[0];
  c.shape = kBraidsCsaw;
  c.pitch = pitch;
  c.parameter = timbre;
  c.aux_parameter = colour;
  c.Render(sync, out, nullptr, size);
  // COLOR 0 lifts every sample by 2047 and COLOR 32767 by 0, then the gain is 13/8. For example, a
  // sample of 10000 at COLOR 0 becomes (12047 * 13) >> 3 = 19576, clipped to 16 bits.
  const int32_t lift = (32767 - colour) >> 4;
  for (int i = 0; i < size; ++i) out[i] = static_cast<int16_t>(braids::Clip16(((out[i] + lift) * 13) >> 3));
}

void BraidsShapeVoice::RenderMorph(const uint8_t* sync, int16_t* out, int size) {
  const int32_t t = timbre;
  int32_t balance;
  cores[0].parameter = 0;
  cores[1].parameter = 0;
  // TIMBRE is split into thirds. In the first, the balance rises from 0 to 65532. In the second,
  // (-6t + 1) & 65535 falls from 65535 at t = 10923 to 3 at t = 21845. In the third, the square
  // width (3t - 2) & 65535 runs from 0 to 32763.
  if (t <= 10922) {
    cores[0].shape = kBraidsTriangle;
    cores[1].shape = kBraidsSaw;
    balance = 6 * t;
  } else if (t <= 21845) {
    cores[0].shape = kBraidsSquare;
    cores[1].shape = kBraidsSaw;
    balance = (-6 * t + 1) & 65535;
  } else {
    cores[0].shape = kBraidsSquare;
    cores[0].parameter = static_cast<int16_t>(std::min((3 * t - 2) & 65535, 32767));
    cores[1].shape = kBraidsSine;
    balance = 0;
  }
  cores[0].pitch = pitch;
  cores[1].pitch = pitch;
  cores[0].Render(sync, out, nullptr, size);
  cores[1].Render(sync, aux_buffer, nullptr, size);

  // g is clamped to -16384..16383 and shifted so that its top 8 bits index the table and the next
  // 7 bits interpolate. For example, g = 0 gives h = 2^31, which is entry 128 with no fraction. g
  // = 16383 reads entries 255 and 256.
  const int32_t g = pitch - (colour >> 1);
  const uint32_t h = g < -16384 ? 0u : static_cast<uint32_t>(std::min(g, 16383) + 16384) << 17;
  const int32_t m0 = BraidsSvfFrequency[h >> 24];
  const int32_t m1 = BraidsSvfFrequency[(h >> 24) + 1];
  const int64_t coefficient = m0 + (((m1 - m0) * static_cast<int32_t>((h >> 8) & 0xFE00)) >> 16);
  // Both branches give 2 * colour at pitch 10240. Above that, drive drops by 16 per pitch step,
  // for example 2 * colour - 32768 at pitch 12288, and never goes below 0.
  int32_t drive = pitch < 10241 ? 2 * colour : std::max(2 * colour - 16 * pitch + 163840, 0);
  drive &= 65535;
  int32_t state = filter_state;
  for (int i = 0; i < size; ++i) {
    const int32_t mix = Crossfade(out[i], aux_buffer[i], static_cast<uint32_t>(balance));
    // This is a one-pole lowpass on the mix. Its state is clipped so the saturation table lookup
    // stays in range.
    state = braids::ClipSym(static_cast<int32_t>(state + (((mix - state) * coefficient) >> 15)));
    const int32_t shaped = braids::Interpolate88(BraidsMorphSaturation, state);
    out[i] = static_cast<int16_t>(braids::Clip16(Crossfade(mix, shaped, static_cast<uint32_t>(drive))));
  }
  // Keeping the state between blocks avoids a jump at each 24-sample edge.
  filter_state = state;
}

void BraidsShapeVoice::RenderSawSquare(const uint8_t* sync, int16_t* out, int size) {
  cores[0].shape = kBraidsVariableSaw;
  cores[0].parameter = timbre;
  cores[0].pitch = pitch;
  cores[1].shape = kBraidsSquare;
  cores[1].parameter = timbre;
  cores[1].pitch = pitch;
  cores[0].Render(sync, out, nullptr, size);
  cores[1].Render(sync, aux_buffer, nullptr, size);
  for (int i = 0; i < size; ++i) {
    // The COLOR ramp is doubled into a 0..65534 crossfade weight, and the square is scaled by
    // 37888 / 65536, about 0.58.
    const uint32_t w = static_cast<uint32_t>((RampedColour(i + 1, size) & 32767) * 2);
    out[i] = static_cast<int16_t>(Crossfade(out[i], (aux_buffer[i] * 37888) >> 16, w));
  }
}

void BraidsShapeVoice::RenderFold(const uint8_t* sync, int16_t* out, int size) {
  // Less folding on high notes, where the folds would alias.
  cores[0].shape = kBraidsSineFold;
  // The sine fold is full up to pitch 11776 and zero from 17237. The triangle fold below is full
  // up to 10240 and zero from 14921.
  cores[0].parameter = static_cast<int16_t>((timbre * std::clamp(103423 - 6 * pitch, 0, 32767)) >> 15);
  cores[0].pitch = pitch;
  cores[1].shape = kBraidsTriangleFold;
  cores[1].parameter = static_cast<int16_t>((timbre * std::clamp(104447 - 7 * pitch, 0, 32767)) >> 15);
  cores[1].pitch = pitch;
  cores[0].Render(sync, out, nullptr, size);
  cores[1].Render(sync, aux_buffer, nullptr, size);
  for (int i = 0; i < size; ++i) {
    const uint32_t w = static_cast<uint32_t>((RampedColour(i + 1, size) & 32767) * 2);
    out[i] = static_cast<int16_t>(Crossfade(out[i], aux_buffer[i], w));
  }
}

void BraidsShapeVoice::RenderSquarePulse(const uint8_t* sync, int16_t* out, int size) {
  for (int k = 0; k < 2; ++k) {
    cores[k].shape = kBraidsBuzz;
    cores[k].parameter = timbre;
  }
  cores[0].pitch = pitch;
  // The second buzz sits 0..127 pitch steps above the first, and each is halved before summing.
  cores[1].pitch = static_cast<int16_t>(pitch + (colour >> 8));
  cores[0].Render(sync, out, nullptr, size);
  cores[1].Render(sync, aux_buffer, nullptr, size);
  for (int i = 0; i < size; ++i) out[i] = static_cast<int16_t>((out[i] >> 1) + (aux_buffer[i] >> 1));
}

void BraidsShapeVoice::RenderSub(const uint8_t* sync, int16_t* out, int size) {
  cores[0].shape = shape == kShapeSubSquare ? kBraidsSquare : kBraidsVariableSaw;
  cores[0].parameter = timbre;
  cores[0].pitch = pitch;
  cores[1].shape = kBraidsSquare;
  cores[1].parameter = 0;
  // Pitch is in 1/128 semitone, as the added triple intervals show, so 3072 is two octaves down
  // and 1536 is one.
  cores[1].pitch = static_cast<int16_t>(pitch - (colour < 16384 ? 3072 : 1536));
  cores[0].Render(sync, out, nullptr, size);
  cores[1].Render(sync, aux_buffer, nullptr, size);
  if (shape == kShapeSubSquare) {
    // TIMBRE narrows the pulse, whose mean then moves towards the upper rail
    // (x 0.5 at the middle, near 1 at the top). Centre it, and scale it so
    // the longer half still fits the full scale.
    const int32_t mean = std::clamp<int32_t>(timbre, 0, 32000);
    // For example, at TIMBRE 16384 a sample of 32767 maps to 10922 and one of -32768 stays at
    // -32768.
    for (int i = 0; i < size; ++i) out[i] = static_cast<int16_t>(((out[i] - mean) * 32768) / (32768 + mean));
  }
  for (int i = 0; i < size; ++i) {
    const int32_t v = RampedColour(i + 1, size);
    // m is COLOR's distance from the middle. The weight is 0 at the middle and rises to 32766 at
    // either end, towards the sub.
    const int32_t m = v < 16384 ? 16383 - v : v - 16384;
    out[i] = static_cast<int16_t>(Crossfade(out[i], aux_buffer[i], static_cast<uint32_t>((2 * m) & 65534)));
  }
}

void BraidsShapeVoice::RenderSync(const uint8_t* sync, int16_t* out, int size) {
  const int32_t waveform = shape == kShapeSyncSquare ? kBraidsSquare : kBraidsSaw;
  for (int k = 0; k < 2; ++k) {
    cores[k].shape = waveform;
    cores[k].parameter = 0;
  }
  cores[0].pitch = pitch;
  // The second core sits TIMBRE / 4 pitch steps above the first, capped at 32767.
  cores[1].pitch = static_cast<int16_t>(std::min(pitch + (timbre >> 2), 32767));
  // Core 0 writes its sync pulses into sync_buffer, which core 1 then reads. This is why core 0
  // must render first.
  cores[0].Render(sync, out, sync_buffer, size);
  cores[1].Render(sync_buffer, aux_buffer, nullptr, size);
  for (int i = 0; i < size; ++i) {
    const int64_t w = (RampedColour(i + 1, size) & 32767) * 2;
    // Because w is int64, the crossfade is computed in 64 bits. Shifting by 18 rather than 16
    // quarters the result, and multiplying by 3 leaves a gain of 0.75 before the clip.
    out[i] = static_cast<int16_t>(braids::Clip16(
        static_cast<int32_t>(((out[i] * (65535 - w) + aux_buffer[i] * w) >> 18) * 3)));
  }
}

void BraidsShapeVoice::RenderTriple(const uint8_t* sync, int16_t* out, int size) {
  static constexpr int32_t kWaveforms[4] = {kBraidsSaw, kBraidsSquare, kBraidsTriangle, kBraidsSine};
  // Shapes 9..12 map to indices 0..3.
  const int32_t waveform = kWaveforms[shape - kShapeTriSawX3];
  const int32_t pitches[3] = {pitch, pitch + BraidsTripleInterval(timbre), pitch + BraidsTripleInterval(colour)};
  int32_t mix[kBraidsBlockSize] = {};
  for (int k = 0; k < 3; ++k) {
    cores[k].shape = waveform;
    cores[k].parameter = 0;
    cores[k].pitch = static_cast<int16_t>(std::clamp(pitches[k], -32768, 32767));
    cores[k].Render(sync, aux_buffer, nullptr, size);
    // Each core is scaled by 21/64. Three full-scale cores sum to 3 * 10751 = 32253, inside the
    // 16-bit clip.
    for (int i = 0; i < size; ++i) mix[i] += (aux_buffer[i] * 21) >> 6;
  }
  for (int i = 0; i < size; ++i) out[i] = static_cast<int16_t>(braids::Clip16(mix[i]));
}

}  // namespace fent
