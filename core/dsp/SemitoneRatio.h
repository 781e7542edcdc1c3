// Semitone offset to frequency ratio by two table reads, with no power
// function on the per-sample path.
#pragma once

namespace fent {

// Whole semitones -128..+127 as 2^(k/12) at index k + 128; entry 256 is 0.
const float* SemitoneWholeRatios();
// 1/256-semitone fractions as 2^(f/3072); entry 256 is 0.
const float* SemitoneFractionRatios();

// 2^(s/12) to within the 1/256-semitone step (the fraction is truncated).
// s is held to -128..127.99 here, so a NaN or out-of-range value cannot index
// outside the tables (NaN reads as -128).
float SemitonesToRatio(float s);

}  // namespace fent
