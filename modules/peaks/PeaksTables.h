// Constant lookup tables of the drum kit, computed from their formulas when
// the program starts (before any audio runs), and the fixed-point readers
// that interpolate them.
#pragma once

#include <cstdint>

namespace fent {

struct PeaksTables {
  uint16_t svf_cutoff[257];        // 2*sin(pi*f/48000) * 32767 per note (f held to 6 kHz)
  uint16_t svf_damping[257];       // 65534 * (1 - (i/257)^0.25)
  uint16_t envelope_shape[257];    // rising exponential segment 0..65535
  uint32_t envelope_increments[257];  // phase increments, 0.5 ms .. 8 s
  uint32_t oscillator_increments[97];  // one octave from note 116 in 1/8 semitones
  int16_t sine[1025];
  int16_t overdrive_curve[1025];   // 32767 * tanh(5x) / tanh(5), x = -1..1
};

// Filled before main; the readers below are inline because the drums call
// them every sample.
extern const PeaksTables kPeaksTables;

inline const PeaksTables& GetPeaksTables() { return kPeaksTables; }

// A 257-entry table read at a 16-bit value with 128 steps between entries.
inline uint16_t PeaksReadSvfTable(const uint16_t* table, uint16_t x) {
  const int j = (x >> 7) & 255;
  const int32_t a = table[j];
  const int32_t b = table[j + 1];
  return static_cast<uint16_t>(a + (((b - a) * static_cast<int32_t>(x & 127) * 512) >> 16));
}

// The envelope shape at a 32-bit phase.
inline uint16_t PeaksEnvelopeShapeAt(uint32_t phase) {
  const uint16_t* t = kPeaksTables.envelope_shape;
  const uint32_t i = phase >> 24;
  const int32_t frac = static_cast<int32_t>((phase >> 8) & 65535);
  const int32_t a = t[i];
  const int32_t b = t[i + 1];
  return static_cast<uint16_t>(a + static_cast<int32_t>((static_cast<int64_t>(b - a) * frac) >> 16));
}

// The envelope increment of a 16-bit time value.
inline uint32_t PeaksEnvelopeIncrementAt(uint16_t value) {
  const uint32_t* t = kPeaksTables.envelope_increments;
  const uint32_t i = value >> 8;
  const uint64_t drop = static_cast<uint64_t>(t[i] - t[i + 1]) * (value & 255u);
  return t[i] - static_cast<uint32_t>(drop >> 8);
}

// The sine at a 32-bit phase.
inline int16_t PeaksSineAt(uint32_t phase) {
  const int16_t* t = kPeaksTables.sine;
  const uint32_t i = phase >> 22;
  const int32_t frac = static_cast<int32_t>((phase >> 6) & 65535);
  const int32_t a = t[i];
  const int32_t b = t[i + 1];
  return static_cast<int16_t>(a + (((b - a) * frac) >> 16));
}

}  // namespace fent
