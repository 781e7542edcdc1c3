// Note-to-frequency and sine tables of the cross-modulator's carrier
// oscillators. Computed once, on first use; WarpsModulator::Init touches
// them so the audio thread never builds a table.
#pragma once

namespace fent::warps {

constexpr int kWarpsPitchTableSize = 256;
constexpr int kWarpsSineTableSize = 1281;  // 1024 steps plus a quarter period

// Entry k: min(0.125, 440 * 2^((k - 117) / 12) / 96000) cycles per sample.
const float* WarpsPitchHigh();
// Entry k: 2^(k / 3072), 1/256-semitone steps.
const float* WarpsPitchLow();
// Entry j: sin(2 pi j / 1024), j = 0..1280.
const float* WarpsSineTable();

// Cycles per sample of a note (semitones, 69 = A): 440 Hz at note 69 over a
// 96 kHz design rate, so the carrier sounds an octave lower at 48 kHz. From
// note 127 on the whole-semitone part is held at 0.125. NaN reads as the
// lowest note.
float WarpsNoteToFrequency(float note);

}  // namespace fent::warps
