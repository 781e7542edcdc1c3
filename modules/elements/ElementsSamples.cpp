/*
 * Hands out the built-in breath and percussion sample arrays unchanged.
 */
#include "modules/elements/ElementsSamples.h"

namespace fent::elements {

const int16_t* BreathSample() { return kBreathData; }
const int16_t* PercussionSample() { return kPercussionData; }

}  // namespace fent::elements
