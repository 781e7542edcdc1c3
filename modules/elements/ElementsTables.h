// Lookup tables of the elements voices, built once when the program starts.
#pragma once

namespace fent::elements {

constexpr int kTableSize = 256;  // 257-entry tables hold size + 1 entries
constexpr int kDecimationTaps = 101;

// Envelope phase step per 16-sample block by time knob (257 entries):
// from 1 block at 0 to 16000 blocks (8 s) at 1.
const float* EnvelopeRateTable();
// Envelope segment shapes by phase (257 entries each): 0 linear,
// 1 exponential-like, 2 a steep power curve.
const float* EnvelopeShapeTable(int shape);
// Accent gain in two parts, coarse by trunc(x) (257) and fine by the
// fraction in 1/256 steps (256): 10^(0.75 (x/128 - 1)) for x = 0..256.
const float* AccentGainCoarse();
const float* AccentGainFine();
float AccentGain(float index);  // index 0..256
// Impulse height of the mallet and plectrum by timbre (257 entries).
const float* ImpulseGainTable();
// Exciter output filter: g by timbre, r by parameter (257 entries each).
const float* ExciterFilterGTable();
const float* ExciterFilterRTable();
// The part's note tables: hi by whole semitone index (K + 48 on a 1/256
// semitone grid), lo by the 1/256 fraction; frequency at 32 kHz.
const float* PartSemitoneHi();
const float* PartSemitoneLo();
// Frequency (cycles per sample at 32 kHz) of note K semitones.
float PartNoteFrequency(float note);
// Detune of the second OMINOUS oscillator pair by bow level (65 entries).
const float* OminousDetuneTable();
// The 8:1 decimation low-pass of the OMINOUS voice.
const float* DecimationFilter();

}  // namespace fent::elements
