// Constant tables of the braids oscillators. The curves and the wave data are
// made by tools/MakeBraidsTables.cpp and committed as BraidsTables.cpp and
// BraidsWaveData.cpp; the short lists of fixed numbers (chords, intervals,
// vowels, FM ratios) are written out by hand in BraidsFixedTables.cpp.
//
// Tables of 257 entries hold one period or range in 256 steps plus a guard
// entry, so an interpolated read of entry i and i + 1 never leaves the table.
#pragma once

#include <cstdint>

namespace fent {

// ---- Pitch ----------------------------------------------------------------
// Twice the 32-bit phase increment at 96 kHz for pitch 14848 + 16 i (1/128
// semitone), across the top octave.
extern const uint32_t BraidsPitchIncrements[97];
// One period in samples x 2^27 at 96 kHz for the same pitches.
extern const uint32_t BraidsDelayTable[97];

// ---- Waveforms and curves ---------------------------------------------------
extern const int16_t BraidsSineTable[257];           // starts at its minimum
extern const int16_t BraidsSineFoldCurve[257];
extern const int16_t BraidsTriangleFoldCurve[257];
extern const int16_t BraidsPulseTrains[15][257];     // wave 0 richest, 14 a sine
extern const uint16_t BraidsSvfFrequency[257];       // by cutoff note
extern const uint16_t BraidsSvfDamping[257];         // by resonance position
extern const int16_t BraidsSaturation[257];
extern const int16_t BraidsMorphSaturation[257];

// ---- Formant and additive shapes ---------------------------------------------
extern const uint16_t BraidsVosimWindow[257];
extern const int16_t BraidsFormantSine[256];    // 16 phase steps x 16 levels
extern const int16_t BraidsFormantSquare[256];
// [colour row 0..4][timbre column 0..4][formant 0..4]
extern const int16_t BraidsFofFormants[125];    // 1/128 semitone
extern const int16_t BraidsFofAmplitudes[125];

// ---- Physical models ---------------------------------------------------------
extern const uint16_t BraidsBowEnvelope[721];
extern const uint16_t BraidsBowFriction[257];
extern const uint16_t BraidsLossFilter[128];
extern const uint16_t BraidsBreathEnvelope[361];
extern const int16_t BraidsJetTable[257];  // odd nonlinearity, so signed

// ---- Drums and noise -----------------------------------------------------------
extern const uint16_t BraidsResonatorPole[129];
extern const uint16_t BraidsResonatorGain[129];
extern const uint16_t BraidsNoiseGain[257];
extern const uint16_t BraidsGrainRate[257];
extern const uint16_t BraidsGrainWindow[513];

// ---- Wave bank -------------------------------------------------------------------
constexpr int kBraidsWaveCount = 256;
constexpr int kBraidsWaveBytes = 129;  // 128 samples and a copy of the first
extern const uint8_t BraidsWaveBank[kBraidsWaveCount * kBraidsWaveBytes];
struct BraidsWavetableBank {
  uint8_t count;  // waves in use: 16, 8 or 4
  uint8_t waves[17];
};
extern const BraidsWavetableBank BraidsWavetableBanks[20];
extern const uint8_t BraidsWaveMap[256];   // 16 x 16, row = TIMBRE cell
extern const uint8_t BraidsWaveLine[64];
extern const uint8_t BraidsParaWaves[33];

// ---- Fixed lists -------------------------------------------------------------------
extern const int16_t BraidsTripleIntervals[65];
extern const uint16_t BraidsFmRatios[129];
extern const int8_t BraidsVowelData[17][6];  // f1 f2 f3 a1 a2 a3
extern const int16_t BraidsParaChords[17][3];
extern const uint32_t BraidsZeroStarts[4];

}  // namespace fent
