// Frequency ratios of a modulator against its carrier, in semitones, as one
// knob (0..1) sweeps them: plateaus on the musical ratios (octaves, fifths,
// the slightly detuned unisons and octaves) joined by linear ramps, from an
// octave below to three octaves above.
#pragma once

namespace fent::plaits {

constexpr int kPlaitsFmFrequencyTableSize = 130;
extern const float kPlaitsFmFrequencyTable[kPlaitsFmFrequencyTableSize];

// The table read at knob x 128 with linear interpolation; x held to 0..1
// (NaN reads as 0).
float PlaitsFmRatioSemitones(float knob);

}  // namespace fent::plaits
