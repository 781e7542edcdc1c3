/*
 * Checks the colour helpers against hand-worked values, including t outside 0..1, NaN t and inputs
 * whose alpha byte is not 0xFF.
 */
#include "ui/canvas/Colour.h"

#include <gtest/gtest.h>

#include <limits>

#include "ui/canvas/CanvasTestTarget.h"

namespace fent {
namespace {

using canvas_testing::kNaN;

// Midway from 0 to 255 gives 0.5 + 127.5 = 128 (0x80), and the inputs' alpha bytes never reach the
// result.
TEST(Colour, MixRoundsPerChannelAndIsOpaque) {
  struct Case {
    uint32_t a, b;
    float t;
    uint32_t expected;
  } cases[] = {
      {0xFF000000u, 0xFFFFFFFFu, 0.5f, 0xFF808080u},
      {0x00123456u, 0xFFFFFFFFu, 0.0f, 0xFF123456u},
      {0x00123456u, 0x00ABCDEFu, 1.0f, 0xFFABCDEFu},
      {0xFF102030u, 0xFF000000u, 0.25f, 0xFF0C1824u},
      {0xFF102030u, 0xFFFFFFFFu, -3.0f, 0xFF102030u},  // t below 0 is a
      {0xFF102030u, 0xFF405060u, 7.0f, 0xFF405060u},   // t above 1 is b
      {0xFF102030u, 0xFF405060u, kNaN, 0xFF102030u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MixColour(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << c.t;
  }
}

// t = 2 is clamped to 1, and NaN counts as 0, which turns white black.
TEST(Colour, ScaleMultipliesEachChannel) {
  struct Case {
    uint32_t c;
    float t;
    uint32_t expected;
  } cases[] = {
      {0xFFFF8040u, 0.5f, 0xFF804020u}, {0x00123456u, 1.0f, 0xFF123456u},
      {0xFF123456u, 0.0f, 0xFF000000u}, {0x80FFFFFFu, 2.0f, 0xFFFFFFFFu},
      {0xFFFFFFFFu, kNaN, 0xFF000000u}, {0xFF0A0A0Au, 0.15f, 0xFF020202u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleColour(c.c, c.t), c.expected) << std::hex << c.c << " " << c.t;
  }
}

}  // namespace
}  // namespace fent
