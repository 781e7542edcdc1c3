// The 192 integrated single-cycle waves shared by the wavetable, chord and
// wave-terrain models, made by tools/MakePlaitsTables.cpp.
//
// Wave w occupies samples 132w .. 132w + 131: samples 0..127 are the running
// sum of one 128-sample cycle (a slope of 1024 per sample is full scale),
// samples 128..131 repeat 0..3 so a four-point read never leaves the wave.
// Three banks of 64 waves, each an 8 x 8 grid (wave 64 bank + 8y + x) whose
// neighbours differ only a little: bank 0 from a sine to bright spectra (x)
// and from saw-like to square-like (y); bank 1 a formant moving up (x) and
// widening (y); bank 2 a sine folder driven harder (x) over a rising second
// harmonic (y).
#pragma once

#include <cstdint>

namespace fent::plaits {

constexpr int kPlaitsWaveCount = 192;
constexpr int kPlaitsWaveSize = 132;

extern const int16_t kPlaitsWavetables[kPlaitsWaveCount * kPlaitsWaveSize];

inline const int16_t* PlaitsWave(int index) { return &kPlaitsWavetables[index * kPlaitsWaveSize]; }

}  // namespace fent::plaits
