// Lookup tables of the rings resonators, built once when the program starts.
#pragma once

namespace fent::rings {

constexpr int kTableSize = 256;  // the 257-entry tables hold size + 1 entries
constexpr int kSineSize = 4096;  // steps per cycle of the sine table

// 10000^(i/256): quality by damping (1 at 0, 100 at the middle, 10000 at 1).
const float* QTable();
// Stretch of the partials by structure: negative at 0 (partials compress),
// 0 around a quarter, then growing to 2 per mode at 1.
const float* StiffnessTable();
// atan(2^(-i/12)) / pi: the phase delay of the string's loop filter.
const float* DelayCompensationTable();
// sin(2 pi i / 4096) for i = 0..5120: a cycle and a quarter, so a cosine is
// read at +1024.
const float* SineTable();
// Frequency ratios (semitones) of the FM voice by its ratio knob: 129
// entries with flat steps at the simple ratios.
const float* FmRatioTable();

// Sine of a 32-bit phase (2^32 per cycle), linearly interpolated.
inline float SineOfPhase(const float* sine, unsigned phase) {
  const unsigned i = phase >> 20;
  const float f = static_cast<float>(phase & 0xFFFFF) * (1.0f / 1048576.0f);
  return sine[i] + (sine[i + 1] - sine[i]) * f;
}

// y cycles as a 32-bit phase offset (wrapped to one cycle).
inline unsigned PhaseOfCycles(float y) {
  if (!(y > -1.0e6f && y < 1.0e6f)) return 0u;
  // The 64-bit product keeps every whole cycle; dropping the top bits wraps.
  return static_cast<unsigned>(static_cast<long long>(static_cast<double>(y) * 4294967296.0));
}

}  // namespace fent::rings
