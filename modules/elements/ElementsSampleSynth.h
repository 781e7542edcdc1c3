// How the sample exciters' recordings are made: a breath and nine percussion
// sounds synthesised from noise and resonances. Run by
// tools/MakeElementsSamples.cpp, whose output the program carries
// (ElementsSampleData.cpp), and by the test that checks that output.
#pragma once

#include <cstdint>

namespace fent::elements {

// kBreathLength samples.
void SynthesizeBreath(int16_t* out);
// kPercussionLength samples, sound s from kPercussionStart[s].
void SynthesizePercussion(int16_t* out);

}  // namespace fent::elements
