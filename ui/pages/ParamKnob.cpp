/*
 * Turns a PageStyle into concrete colours and clamped integers, then draws one knob in the look it
 * selects: 0 the standard DrawKnob, 1 a needle with ticks, 2 a ring of fifteen dots, 3 an
 * eight-bar meter, 4 a dot on a disc. Angles run over a 270-degree sweep clockwise from straight
 * up, starting at lower left.
 */
#include "ui/pages/ParamKnob.h"

#include <algorithm>
#include <cmath>

#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"

namespace fent {

namespace {

constexpr float kStartAngle = -2.35619f;
constexpr float kSweep = 4.71238f;
constexpr float kPi = 3.14159265f;

float Unit(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

}  // namespace

ResolvedPageStyle ResolvePageStyle(const PageStyle& style) {
  ResolvedPageStyle s;
  // Only a nonzero panel colour marks the page styled; any other zero colour keeps the default
  // from the struct's initialisers.
  s.styled = style.colours[0] != 0;
  s.panel_colour = style.colours[0];
  if (style.colours[1] != 0) s.cell_colour = style.colours[1];
  if (style.colours[2] != 0) s.text_colour = style.colours[2];
  if (style.colours[3] != 0) s.dim_colour = style.colours[3];
  if (style.colours[4] != 0) s.knob_track_colour = style.colours[4];
  s.knob_style = std::clamp(static_cast<int>(style.knob_style), 0, 4);
  s.label_font = std::clamp(static_cast<int>(style.label_font), 0, 2);
  return s;
}

void DrawParamKnob(Canvas& canvas, const ResolvedPageStyle& style, const ParamDesc& desc,
                   uint32_t colour, bool locked, float cx, float cy, float r, float value,
                   float live) {
  if (style.knob_style == 0) {
    DrawKnob(canvas, desc, colour, locked, cx, cy, r, value, live);
    return;
  }
  float l = Unit(value);
  const int n = desc.option_count;
  // List knobs snap to their options, e.g. three options at 0.6 give floor(2 × 0.6 + 0.5) / 2 =
  // 0.5, the middle; n > 1 keeps the divisor nonzero.
  if (desc.kind == kParamList && n > 1) {
    l = std::floor(static_cast<float>(n - 1) * l + 0.5f) / static_cast<float>(n - 1);
  }
  const float av = kStartAngle + kSweep * l;
  const uint32_t indicator = locked ? kColLockAmber : colour;
  // Angle a from straight up, clockwise, at distance rho; screen y grows downward, hence the
  // minus.
  auto px = [cx](float a, float rho) { return cx + rho * std::sin(a); };
  auto py = [cy](float a, float rho) { return cy - rho * std::cos(a); };

  switch (style.knob_style) {
    case 1: {
      for (int i = 0; i <= 10; ++i) {
        const float a = kStartAngle + 0.471238f * static_cast<float>(i);
        canvas.Line(style.dim_colour, px(a, r + 1.0f), py(a, r + 1.0f), px(a, r + 4.0f),
                    py(a, r + 4.0f), (i % 5 == 0) ? 1.6f : 1.0f, 1.0f);
      }
      canvas.FillCircle(style.knob_track_colour, cx, cy, r - 4.0f, 1.0f);
      // Along (dx, dy) is the needle's direction, across (ax, ay) its right.
      const float dx = std::sin(av), dy = -std::cos(av);
      const float ax = std::cos(av), ay = std::sin(av);
      // Outline of the needle's body: tip at the rim, 4 to each side just behind the centre, tail
      // r - 7 out on the opposite side.
      const float pts[4][2] = {
          {px(av, r + 1.0f), py(av, r + 1.0f)},
          {cx - 2.0f * dx + 4.0f * ax, cy - 2.0f * dy + 4.0f * ay},
          {px(av + kPi, r - 7.0f), py(av + kPi, r - 7.0f)},
          {cx - 2.0f * dx - 4.0f * ax, cy - 2.0f * dy - 4.0f * ay},
      };
      for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        canvas.Line(style.knob_track_colour, pts[i][0], pts[i][1], pts[j][0], pts[j][1], 3.0f, 1.0f);
      }
      canvas.Line(indicator, cx, cy, px(av, r - 1.0f), py(av, r - 1.0f), 2.0f, 1.0f);
      break;
    }
    case 2: {
      for (int i = 0; i < 15; ++i) {
        const float u = static_cast<float>(i) / 14.0f;
        // Dots are sweep / 14 apart, so dot i sits at fraction u = i / 14 of the sweep.
        const float a = kStartAngle + 0.33659858f * static_cast<float>(i);
        bool lit = l + 0.02f >= u;
        if (desc.kind == kParamBipolar) {
          // Bipolar knobs light the dots between the middle and the value, e.g. 0.25 lights u from
          // 0.23 to 0.5, dots 4 to 7.
          lit = (u >= 0.5f && l + 0.02f >= u) || (l - 0.02f <= u && u <= 0.5f);
        }
        canvas.FillCircle(lit ? indicator : ScaleColour(style.dim_colour, 0.5f), px(a, r), py(a, r),
                          2.0f, 1.0f);
      }
      canvas.FillCircle(style.knob_track_colour, cx, cy, r - 6.0f, 1.0f);
      canvas.Line(style.text_colour, cx, cy, px(av, r - 7.0f), py(av, r - 7.0f), 1.6f, 1.0f);
      break;
    }
    case 3: {
      // Bars lit is round(8 × value), e.g. 0.3 gives 2; bar i stands 0.175r × (i + 1) tall on a
      // shared bottom.
      const int lit = static_cast<int>(std::lround(8.0f * l));
      for (int i = 0; i < 8; ++i) {
        const float w = 0.25f * r - 2.0f;
        const float h = 0.175f * r * static_cast<float>(i + 1);
        const float left = cx + 1.0f - r + 0.25f * r * static_cast<float>(i);
        const float bottom = cy + r - 6.0f;
        canvas.FillRect(i < lit ? indicator : ScaleColour(style.dim_colour, 0.35f), left,
                        bottom - h, w, h, 1.0f);
      }
      canvas.StrokeRect(style.dim_colour, cx - r, cy + 1.0f - r, 2.0f * r, 2.0f * r - 6.0f, 1.0f,
                        1.0f);
      break;
    }
    default:
      canvas.FillCircle(style.knob_track_colour, cx, cy, r - 2.0f, 1.0f);
      canvas.Circle(style.dim_colour, cx, cy, r - 2.0f, 1.0f, 1.0f);
      canvas.FillCircle(indicator, px(av, r - 7.0f), py(av, r - 7.0f), 2.6f, 1.0f);
      break;
  }
  // The live marker uses the unsnapped live value and shows only when it differs from the drawn
  // value by more than 0.004.
  if (std::fabs(live - value) > 0.004f) {
    const float a = kStartAngle + kSweep * Unit(live);
    canvas.FillCircle(style.text_colour, px(a, r + 5.0f), py(a, r + 5.0f), 2.0f, 1.0f);
  }
}

}  // namespace fent
