// Colour helpers for 0xAARRGGBB values. Both return an opaque colour (alpha
// byte 0xFF) and treat t outside 0..1, or not a number, as the nearest end.
#pragma once

#include <cstdint>

namespace fent {

// The colour between a (t = 0) and b (t = 1), channel by channel, rounded.
uint32_t MixColour(uint32_t a, uint32_t b, float t);

// c with its red, green and blue multiplied by t (1 keeps it, 0 gives black).
uint32_t ScaleColour(uint32_t c, float t);

}  // namespace fent
