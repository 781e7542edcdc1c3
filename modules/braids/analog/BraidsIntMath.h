// Small integer helpers shared by the braids renderers.
#pragma once

#include <cstdint>

#include "core/dsp/SharedRandomState.h"
#include "modules/braids/tables/BraidsTables.h"

namespace fent::braids {

inline int32_t Clip16(int32_t x) { return x < -32768 ? -32768 : (x > 32767 ? 32767 : x); }
// The symmetric limit most shapes use.
inline int32_t ClipSym(int32_t x) { return x < -32767 ? -32767 : (x > 32767 ? 32767 : x); }

// Table of 257 entries read at a 32-bit phase with linear interpolation.
inline int32_t Interpolate824(const int16_t* table, uint32_t phase) {
  const int32_t a = table[phase >> 24];
  const int32_t b = table[(phase >> 24) + 1];
  return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * ((phase >> 8) & 0xFFFF)) >> 16);
}
inline int32_t Interpolate824(const uint16_t* table, uint32_t phase) {
  const int32_t a = table[phase >> 24];
  const int32_t b = table[(phase >> 24) + 1];
  return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * ((phase >> 8) & 0xFFFF)) >> 16);
}
// Table read at a 16-bit signed value: entry (x >> 8) + 128 and the next one.
inline int32_t Interpolate88(const int16_t* table, int32_t x) {
  const int32_t i = (x >> 8) + 128;
  const int32_t a = table[i];
  const int32_t b = table[i + 1];
  return a + (((b - a) * (x & 255)) >> 8);
}
// Table of 257 entries at index (x >> shift) with the low bits as fraction.
inline int32_t InterpolateIndex(const uint16_t* table, int32_t index, int32_t fraction, int bits) {
  const int32_t a = table[index];
  const int32_t b = table[index + 1];
  return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * fraction) >> bits);
}
inline int32_t InterpolateIndex(const int16_t* table, int32_t index, int32_t fraction, int bits) {
  const int32_t a = table[index];
  const int32_t b = table[index + 1];
  return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * fraction) >> bits);
}
// The shared sine period read at a 32-bit phase.
inline int32_t Sine(uint32_t phase) { return Interpolate824(BraidsSineTable, phase); }

// Per-sample change that moves an increment from `from` to `to` in size
// steps (the falling step is one below the exact quotient).
inline uint32_t RampStep(uint32_t from, uint32_t to, int size) {
  const uint32_t n = static_cast<uint32_t>(size);
  return to >= from ? (to - from) / n : ~((from - to) / n);
}

// Signed noise of 15 and 16 bits from one step of the shared generator.
inline int32_t Noise15() { return static_cast<int32_t>(SharedRandomState::GetWord()) >> 17; }
inline int32_t Noise16() { return static_cast<int32_t>(SharedRandomState::GetWord()) >> 16; }

// Output of a shape computed at half rate: one value y gives two samples,
// the first halfway from the previous value.
inline void WriteHalfRate(int16_t* out, int i, int size, int32_t& previous, int32_t y) {
  out[i] = static_cast<int16_t>((previous + y) >> 1);
  if (i + 1 < size) out[i + 1] = static_cast<int16_t>(y);
  previous = y;
}

// Crossfade of a and b by w (0..65535).
inline int32_t Crossfade(int32_t a, int32_t b, uint32_t w) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * (65535 - static_cast<int64_t>(w)) +
                               static_cast<int64_t>(b) * w) >> 16);
}

// Band-limiting correction of a jump of height d (15-bit units) that lies t
// (1/65536 of a sample) before the end of the sample.
inline void BlepJump(int32_t& this_sample, int32_t& next_sample, int32_t d, uint32_t t) {
  this_sample += (d * static_cast<int32_t>((t * t) >> 18)) >> 15;
  const uint32_t u = 65535 - t;
  next_sample -= (d * static_cast<int32_t>((u * u) >> 18)) >> 15;
}

// Where in the sample a phase crossing lies: past / (increment >> 16), capped.
inline uint32_t JumpFraction(uint32_t past, uint32_t increment) {
  uint32_t div = increment >> 16;
  if (div == 0) div = 1;
  const uint32_t t = past / div;
  return t > 65535 ? 65535 : t;
}

}  // namespace fent::braids
