// The recorded sounds the sample exciters play: a breath (read in grains by
// the blow exciter) and nine percussion sounds (played whole by the strike
// exciter). They are synthesised from noise and resonances by
// tools/MakeElementsSamples.cpp (ElementsSampleSynth) and built into the
// program, so no start pays for making them.
#pragma once

#include <cstdint>

namespace fent::elements {

constexpr int kBreathLength = 40965;
constexpr int kPercussionLength = 128013;
constexpr int kPercussionSounds = 9;

// Start of each percussion sound, and the end of the last.
inline constexpr int64_t kPercussionStart[kPercussionSounds + 1] = {0,     17099, 20852,  30369,  63050,
                                                                    85807, 95952, 106297, 117606, 128013};

// The generator's output (ElementsSampleData.cpp).
extern const int16_t kBreathData[kBreathLength];
extern const int16_t kPercussionData[kPercussionLength];

// 16-bit samples.
const int16_t* BreathSample();
const int16_t* PercussionSample();

}  // namespace fent::elements
