/*
 * Draws the shared widgets on a Canvas: framed panels, text tags, a control's focus ring and
 * knobs, plus two helpers that pick a text size or shorten a string to fit a width. Knobs map a
 * 0..1 value onto a 270-degree track starting at kStart and spanning kSweep. List knobs instead
 * light the tick of the selected option. The text helpers call Canvas::MeasureText each time they
 * run, so their cost follows the number of measurements.
 */
#include "ui/widgets/Widgets.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/widgets/Palette.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/canvas/Utf8.h"

namespace fent {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kStart = -0.75f * kPi;  // a knob's track runs from -3pi/4 to +3pi/4
constexpr float kSweep = 1.5f * kPi;

}  // namespace

uint32_t Darken(uint32_t c, float k) { return ScaleColour(c, k); }

void DrawFramedPanel(Canvas& canvas, uint32_t accent, bool highlighted, float x, float y, float w,
                     float h) {
  canvas.FillRoundRect(kColPanel, x, y, w, h, 6.0f, 1.0f);
  uint32_t outline = kColLine;
  // An accent of 0 means none and keeps the line colour; an unhighlighted panel gets a dimmed
  // accent.
  if (accent != 0) outline = highlighted ? accent : Darken(accent, 0.55f);
  canvas.StrokeRoundRect(outline, x, y, w, h, 6.0f, highlighted ? 1.6f : 1.0f, 1.0f);
}

float DrawTag(Canvas& canvas, const std::string& text, uint32_t fill, uint32_t text_colour,
              float x, float y, float size) {
  // The text gets 5 px of padding on each side, and the returned width includes it.
  const float width = canvas.MeasureText(kFontMono, text, size) + 10.0f;
  canvas.FillRoundRect(fill, x, y, width, size + 6.0f, 3.0f, 1.0f);
  canvas.DrawText(kFontMono, text, text_colour, kAlignLeft, size, x + 5.0f, y + 2.0f, 1.0f);
  return width;
}

void DrawFocusGlow(Canvas& canvas, const Control& c, uint32_t colour, bool a_held,
                   float running_time) {
  // The ring sits 2 px outside the control on every side.
  const float x = c.x - 2.0f, y = c.y - 2.0f, w = c.w + 4.0f, h = c.h + 4.0f;
  if (a_held) {
    canvas.FillRoundRect(colour, x, y, w, h, 5.0f, 0.18f);
    canvas.StrokeRoundRect(colour, x, y, w, h, 5.0f, 2.0f, 1.0f);
  } else {
    // Alpha swings between 0.3 and 1.0, with a period of 2pi/6, about 1.05 s, of running_time.
    const float alpha = 0.65f + 0.35f * std::sin(6.0f * running_time);
    canvas.StrokeRoundRect(colour, x, y, w, h, 5.0f, 1.4f, alpha);
  }
}

void DrawKnob(Canvas& canvas, const ParamDesc& desc, uint32_t accent, bool amber, float cx,
              float cy, float radius, float value, float shown_value) {
  // Angle 0 points straight up and grows clockwise on a canvas whose y grows downward.
  auto point = [&](float angle, float r, float& px, float& py) {
    px = cx + r * std::sin(angle);
    py = cy - r * std::cos(angle);
  };
  canvas.FillCircle(kColKnobFace, cx, cy, radius - 3.0f, 1.0f);
  canvas.Arc(kColTrack, cx, cy, radius, kStart, -kStart, 2.2f, 1.0f);
  const uint32_t value_colour = amber ? kColLockAmber : accent;

  if (desc.kind == kParamList) {
    const int n = desc.option_count;
    if (n <= 0) return;
    int m = 0;
    if (n > 1) {
      // The selected option is value times n-1, rounded to nearest, with NaN counted as 0: n=5 and
      // value 0.6 give floor(2.4+0.5)=2.
      const float f = std::floor(static_cast<float>(n - 1) * (std::isfinite(value) ? value : 0.0f) + 0.5f);
      m = static_cast<int>(std::clamp(f, 0.0f, static_cast<float>(n - 1)));
    }
    // At most 24 ticks are drawn. On longer lists each tick stands for a span of options and
    // lights when within near of m: for n=48, near=(48/24)/2=1.
    const int ticks = std::min(n, 24);
    const int near = (n / ticks) / 2;
    for (int i = 0; i < ticks; ++i) {
      const float u = ticks > 1 ? static_cast<float>(i) / static_cast<float>(ticks - 1) : 0.0f;
      const float angle = ticks > 1 ? kStart + u * kSweep : 0.0f;
      bool lit;
      if (n <= 24) {
        lit = i == m;
      } else {
        const int option = static_cast<int>(std::lround(u * static_cast<float>(n - 1)));
        lit = std::abs(option - m) <= near;
      }
      float x0, y0, x1, y1;
      point(angle, radius - 1.0f, x0, y0);
      point(angle, radius + 2.0f, x1, y1);
      canvas.Line(lit ? accent : kColTrack, x0, y0, x1, y1, lit ? 2.0f : 1.0f, 1.0f);
    }
    // The pointer goes to the exact option's angle, not the nearest tick, so on lists over 24 it
    // can fall between ticks.
    const float angle =
        n < 2 ? 0.0f : static_cast<float>(m) * kSweep / static_cast<float>(n - 1) + kStart;
    float px, py;
    point(angle, radius - 5.0f, px, py);
    canvas.Line(value_colour, cx, cy, px, py, 2.2f, 1.0f);
    return;
  }

  // Bipolar, semitone and cent knobs fill outward from the top (angle 0, value 0.5); other kinds
  // fill from the start of the track.
  const bool centred =
      desc.kind == kParamBipolar || desc.kind == kParamSemitones || desc.kind == kParamCents;
  const float from = centred ? 0.0f : kStart;
  auto angle_of = [](float v) {
    // Negative and non-finite values pin to the start of the track, and values above 1 pin to the
    // end.
    if (!std::isfinite(v) || v < 0.0f) return kStart;
    return kStart + std::min(v, 1.0f) * kSweep;
  };
  const float to = angle_of(value);
  // An arc with equal ends would still leave its round caps as a dot.
  if (to != from) canvas.Arc(value_colour, cx, cy, radius, from, to, 2.6f, 1.0f);
  float x0, y0, x1, y1;
  point(to, radius - 10.0f, x0, y0);
  point(to, radius - 4.0f, x1, y1);
  canvas.Line(kColText, x0, y0, x1, y1, 2.0f, 1.0f);

  // The shown-value arc is drawn only when the two values differ by more than 0.004, so tiny drift
  // draws nothing.
  if (std::fabs(shown_value - value) > 0.004f) {
    const float shown = angle_of(shown_value);
    const float r = radius + 3.5f;
    // It runs just outside the track, from the set value's angle to the shown one.
    canvas.Arc(kColText, cx, cy, r, to, shown, 1.2f, 0.55f);
    float dx, dy;
    point(shown, r, dx, dy);
    canvas.FillCircle(0xFFFFFFFFu, dx, dy, 2.4f, 1.0f);
  }
}

float FittingTextSize(Canvas& canvas, int font, const std::string& text, std::initializer_list<float> sizes,
                      float fallback, float width) {
  // The first size that fits wins, so the order of sizes sets the preference.
  for (float size : sizes) {
    if (canvas.MeasureText(font, text, size) <= width) return size;
  }
  return fallback;
}

std::string FitTextWithDot(Canvas& canvas, int font, const std::string& text, float size, float width) {
  // When nothing needs cutting, one measurement is enough.
  if (canvas.MeasureText(font, text, size) <= width) return text;
  // Where each character starts, as the text drawer steps through them: a
  // cut between two of these never splits a character's bytes.
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < text.size();) {
    starts.push_back(pos);
    NextCodePoint(text, pos);
  }
  auto prefix = [&](size_t n) { return text.substr(0, n < starts.size() ? starts[n] : text.size()); };
  // The most characters that fit with the mark, at least one: a halving
  // search, since a long name (a list row, a message) is measured each frame.
  size_t low = 1, high = starts.size();
  // low only rises to a count whose prefix plus dot was measured to fit, and rounding mid up makes
  // every pass shrink the range: with 10 characters, 6 is tested first.
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (canvas.MeasureText(font, prefix(mid) + ".", size) <= width) low = mid;
    else high = mid - 1;
  }
  // Dropping trailing spaces puts the dot right after the last visible character, and it can only
  // make the text shorter.
  std::string cut = prefix(low);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + ".";
}

}  // namespace fent
