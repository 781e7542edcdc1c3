// The recorded sounds the sample exciters play: a breath (read in grains by
// the blow exciter) and nine percussion sounds (played whole by the strike
// exciter). They are synthesised here from noise and resonances, once, the
// first time they are asked for; call Prepare before audio starts.
#pragma once

#include <cstdint>

namespace fent::elements {

constexpr int kBreathLength = 40965;
constexpr int kPercussionLength = 128013;
constexpr int kPercussionSounds = 9;

// Start of each percussion sound, and the end of the last.
extern const int64_t kPercussionStart[kPercussionSounds + 1];

// Builds both (thread-safe, once).
void PrepareSamples();
// 16-bit samples; valid after PrepareSamples.
const int16_t* BreathSample();
const int16_t* PercussionSample();

}  // namespace fent::elements
