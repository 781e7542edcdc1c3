// The styled knobs a module's or plug-in's page may ask for, read from the
// pixels they draw: the bar meter lights as many bars as the value reaches,
// and the needle and the dot point at the value.
#include "ui/pages/ParamKnob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/module/ParamDesc.h"
#include "ui/canvas/CanvasTestTarget.h"

namespace fent {
namespace {

using canvas_testing::Target;

constexpr uint32_t kIndicator = 0xFFFF0000u;  // no default colour is this red
constexpr float kCx = 50.0f, kCy = 50.0f;
const ParamDesc kPercent{"LEVEL", "LEVL", kParamPercent, 0.5f, 0, nullptr};

// Mostly the indicator's red: the dim and track colours are blue-grey, and
// anti-aliased edges over black keep the hue.
bool Lit(uint32_t pixel) {
  const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
  return r >= 0x60 && g < 0x30 && b < 0x30;
}

void Draw(Target& t, int style, float r, float value) {
  ResolvedPageStyle s = ResolvePageStyle(PageStyle{{0, 0, 0, 0, 0}, style, 0});
  DrawParamKnob(t.canvas, s, kPercent, kIndicator, false, kCx, kCy, r, value, value);
}

// Lit bars of the bar meter: runs of lit pixels along a row just above the
// bars' common bottom, which every bar reaches.
int LitBars(const Target& t, float r) {
  const int y = static_cast<int>(std::floor(kCy + r - 6.0f)) - 2;
  int bars = 0;
  bool in_bar = false;
  for (int x = static_cast<int>(kCx - r) - 2; x <= static_cast<int>(kCx + r) + 2; ++x) {
    const bool lit = Lit(t.At(x, y));
    bars += lit && !in_bar;
    in_bar = lit;
  }
  return bars;
}

// The angle (clockwise from straight up) of the lit pixels' centre, and how
// far it lies from the knob's centre; false when nothing is lit.
bool LitCentre(const Target& t, float& angle, float& distance) {
  double sx = 0.0, sy = 0.0;
  int n = 0;
  for (int y = 0; y < t.height; ++y) {
    for (int x = 0; x < t.width; ++x) {
      if (!Lit(t.At(x, y))) continue;
      sx += x + 0.5;
      sy += y + 0.5;
      ++n;
    }
  }
  if (n == 0) return false;
  const double dx = sx / n - kCx, dy = kCy - sy / n;
  angle = static_cast<float>(std::atan2(dx, dy));
  distance = static_cast<float>(std::hypot(dx, dy));
  return true;
}

struct Reading {
  const char* what;
  float value;
  int bars;  // style 3: round(8 x value)
};
constexpr Reading kReadings[] = {
    {"zero", 0.0f, 0}, {"0.3", 0.3f, 2}, {"a half", 0.5f, 4}, {"7/8", 0.875f, 7}, {"full", 1.0f, 8},
};

TEST(ParamKnob, TheBarMeterLightsAsManyBarsAsTheValueReaches) {
  for (const float r : {15.0f, 20.0f}) {  // the VOICE page's radius, and a larger one
    for (const Reading& k : kReadings) {
      SCOPED_TRACE(std::string(k.what) + " at radius " + std::to_string(r));
      Target t;  // 640 x 480: one device pixel per logical one
      Draw(t, 3, r, k.value);
      EXPECT_EQ(LitBars(t, r), k.bars);
    }
  }
}

// The needle (style 1) runs from the centre to the rim at the value's angle;
// the dot (style 4) sits at radius r - 7 on it. Angles run from -2.356 at
// zero to +2.356 at full, an eighth of the sweep 0.589 apart.
TEST(ParamKnob, TheNeedleAndTheDotPointAtTheValue) {
  const float r = 15.0f;
  const struct {
    int style;
    float distance;  // of the lit pixels' centre from the knob's
  } styles[] = {{1, (r - 1.0f) / 2.0f}, {4, r - 7.0f}};
  for (const auto& s : styles) {
    for (const Reading& k : kReadings) {
      SCOPED_TRACE("style " + std::to_string(s.style) + " at " + k.what);
      Target t;  // 640 x 480: one device pixel per logical one
      Draw(t, s.style, r, k.value);
      float angle = 0.0f, distance = 0.0f;
      ASSERT_TRUE(LitCentre(t, angle, distance));
      EXPECT_NEAR(angle, -2.35619f + 4.71238f * k.value, 0.1f);
      EXPECT_NEAR(distance, s.distance, 1.0f);
    }
  }
}

}  // namespace
}  // namespace fent
