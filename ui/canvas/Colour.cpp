/*
 * Blends and scales 0xAARRGGBB colours channel by channel, clamping t to 0..1 and always returning
 * an opaque result.
 */
#include "ui/canvas/Colour.h"

namespace fent {

namespace {

float Clamp01(float t) {
  if (!(t > 0.0f)) return 0.0f;  // also catches NaN
  return t > 1.0f ? 1.0f : t;
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

}  // namespace

uint32_t MixColour(uint32_t a, uint32_t b, float t) {
  t = Clamp01(t);
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const float ac = static_cast<float>(Channel(a, shift));
    const float bc = static_cast<float>(Channel(b, shift));
    // Adding 0.5 before truncating rounds to nearest: 0x10 towards 0 at t = 0.25 gives 16.5 − 4 =
    // 12.5, which truncates to 12 (0x0C).
    const uint32_t v = static_cast<uint32_t>(ac + 0.5f + t * (bc - ac));
    out |= (v & 0xFFu) << shift;
  }
  return out;
}

uint32_t ScaleColour(uint32_t c, float t) {
  t = Clamp01(t);
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    // Rounded product: 10 at 0.15 gives 1.5 + 0.5 = 2.
    const uint32_t v = static_cast<uint32_t>(static_cast<float>(Channel(c, shift)) * t + 0.5f);
    out |= (v & 0xFFu) << shift;
  }
  return out;
}

}  // namespace fent
