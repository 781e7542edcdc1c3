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

const PeaksTables& GetPeaksTables();

// A 257-entry table read at a 16-bit value with 128 steps between entries.
uint16_t PeaksReadSvfTable(const uint16_t* table, uint16_t x);
// The envelope shape at a 32-bit phase.
uint16_t PeaksEnvelopeShapeAt(uint32_t phase);
// The envelope increment of a 16-bit time value.
uint32_t PeaksEnvelopeIncrementAt(uint16_t value);
// The sine at a 32-bit phase.
int16_t PeaksSineAt(uint32_t phase);

}  // namespace fent
