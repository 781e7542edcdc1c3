// Pitch (1/128 semitone, MIDI note x 128) to oscillator phase increment and
// to period length, at the braids oscillators' 96 kHz.
#pragma once

#include <cstdint>

namespace fent {

// 32-bit phase increment per 96 kHz sample; pitches above 16383 act as 16383.
uint32_t ComputePhaseIncrement(int32_t pitch);
// One period in samples x 65536. The pitch is held to 0..16384 first, so the
// lowest notes cannot ask for a negative shift; 16384 is the shortest period.
uint32_t ComputeDelay(int32_t pitch);

}  // namespace fent
