/*
 * Checks that `CanvasPainter` draws exactly what the canvas draws for the same arguments. It
 * compares whole pixel buffers of two separate targets, one drawn through the painter and one
 * drawn directly. It also checks that out-of-range font and alignment values are clamped, that a
 * null text or a null canvas leaves no trace, and that `Time` returns the value given at
 * construction. The last test feeds each call unusable numbers and pointers and expects the buffer
 * to stay black.
 */
#include "ui/canvas/CanvasPainter.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasTestTarget.h"
#include "ui/canvas/TestFonts.h"

namespace fent {
namespace {

using canvas_testing::kBlack;
using canvas_testing::kWhite;

// A 640 x 480 canvas whose font 2 is a hand-made font of square glyphs and
// whose fonts 0 and 1 are missing (drawn as bars), so that the font a text
// lands in shows in its pixels.
struct FontTarget {
  // The test font is written under font 2's file name only, so `LoadFonts` returns false and fonts
  // 0 and 1 stay as bars.
  FontTarget() : pixels(640 * 480, kBlack) {
    canvas.SetTarget(pixels.data(), 640, 480, 640);
    const std::string folder = testfonts::ScratchFolder();
    testfonts::WriteFile(folder + "/ShareTechMono-Regular.ttf", testfonts::BuildTestFont());
    canvas.LoadFonts(folder);
  }
  // True when every pixel is still the black the buffer was filled with.
  bool Blank() const {
    for (uint32_t p : pixels)
      if (p != kBlack) return false;
    return true;
  }
  std::vector<uint32_t> pixels;
  Canvas canvas;
};

// Each case draws once through the painter onto target `a` and once directly onto target `b`, so
// any argument the painter changed or dropped shows as a pixel difference.
TEST(CanvasPainter, EveryOperationDrawsWhatTheCanvasDraws) {
  static const float points[] = {10, 10, 80, 40, 30, 90};
  struct Case {
    const char* name;
    std::function<void(Painter&)> via_painter;
    std::function<void(Canvas&)> direct;
  } cases[] = {
      {"FillRect", [](Painter& p) { p.FillRect(kWhite, 10.5f, 20, 30, 40, 0.7f); },
       [](Canvas& c) { c.FillRect(kWhite, 10.5f, 20, 30, 40, 0.7f); }},
      {"FillRoundRect", [](Painter& p) { p.FillRoundRect(kWhite, 10, 20, 60, 40, 8, 0.9f); },
       [](Canvas& c) { c.FillRoundRect(kWhite, 10, 20, 60, 40, 8, 0.9f); }},
      {"StrokeRoundRect", [](Painter& p) { p.StrokeRoundRect(kWhite, 10, 20, 60, 40, 8, 2, 1.0f); },
       [](Canvas& c) { c.StrokeRoundRect(kWhite, 10, 20, 60, 40, 8, 2, 1.0f); }},
      {"Line", [](Painter& p) { p.Line(kWhite, 10, 20, 200, 90, 3, 1.0f); },
       [](Canvas& c) { c.Line(kWhite, 10, 20, 200, 90, 3, 1.0f); }},
      {"Circle", [](Painter& p) { p.Circle(kWhite, 100, 100, 30, 2, 1.0f); },
       [](Canvas& c) { c.Circle(kWhite, 100, 100, 30, 2, 1.0f); }},
      {"Disc", [](Painter& p) { p.Disc(kWhite, 100, 100, 30, 0.5f); },
       [](Canvas& c) { c.FillCircle(kWhite, 100, 100, 30, 0.5f); }},
      {"Arc", [](Painter& p) { p.Arc(kWhite, 100, 100, 30, -2.4f, 1.0f, 4, 1.0f); },
       [](Canvas& c) { c.Arc(kWhite, 100, 100, 30, -2.4f, 1.0f, 4, 1.0f); }},
      {"Polyline", [](Painter& p) { p.Polyline(points, 3, kWhite, 2, 1.0f); },
       [](Canvas& c) { c.Polyline(points, 3, kWhite, 2, 1.0f); }},
      {"Text", [](Painter& p) { p.Text(2, "AV", kWhite, 1, 20, 320, 100, 1.0f); },
       [](Canvas& c) { c.DrawText(2, "AV", kWhite, 1, 20, 320, 100, 1.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontTarget a, b;
    CanvasPainter painter(&a.canvas, 0.0f);
    c.via_painter(painter);
    c.direct(b.canvas);
    // Without this check, a case that drew nothing either way would pass by comparing two black
    // buffers.
    EXPECT_FALSE(b.Blank());
    EXPECT_EQ(a.pixels, b.pixels);
  }
}

// Font and alignment values a plug-in passes are drawn as their clamped values.
TEST(CanvasPainter, TextClampsFontAndAlignment) {
  struct Case {
    const char* name;
    int font, align;      // as a plug-in passes them
    int as_font, as_align;  // what is drawn
  } cases[] = {
      {"font 7 is font 2", 7, 0, 2, 0},
      {"font -1 is font 0", -1, 0, 0, 0},
      {"align 5 is right", 2, 5, 2, 2},
      {"align -3 is left", 2, -3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FontTarget a, b, other;
    CanvasPainter painter(&a.canvas, 0.0f);
    painter.Text(c.font, "AVA", kWhite, c.align, 20, 320, 100, 1.0f);
    b.canvas.DrawText(c.as_font, "AVA", kWhite, c.as_align, 20, 320, 100, 1.0f);
    EXPECT_EQ(a.pixels, b.pixels);
    // And it is not what the other font or alignment would draw.
    other.canvas.DrawText(c.as_font == 2 ? 0 : 2, "AVA", kWhite, c.as_align == 2 ? 0 : 2, 20, 320,
                          100, 1.0f);
    EXPECT_NE(a.pixels, other.pixels);
  }
}

// Font 2 is loaded and font 0 is drawn as a bar, so this covers both paths with an empty string.
TEST(CanvasPainter, NullTextDrawsNothing) {
  FontTarget t;
  CanvasPainter painter(&t.canvas, 0.0f);
  painter.Text(2, nullptr, kWhite, 0, 20, 10, 10, 1.0f);
  painter.Text(0, nullptr, kWhite, 0, 20, 10, 10, 1.0f);
  EXPECT_TRUE(t.Blank());
}

TEST(CanvasPainter, TimeIsFixedForTheDrawingCall) {
  FontTarget t;
  CanvasPainter painter(&t.canvas, 12.5f);
  Painter& p = painter;
  EXPECT_FLOAT_EQ(p.Time(), 12.5f);
  EXPECT_FLOAT_EQ(p.Time(), 12.5f);
}

// A misbehaving plug-in: garbage numbers, null pointers, negative counts and
// huge sizes. Drawing stays bounded and inside the buffer; the unusable
// calls leave no trace.
TEST(CanvasPainter, GarbageFromAPlugInIsHarmless) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  FontTarget t;
  CanvasPainter painter(&t.canvas, 0.0f);
  Painter& p = painter;
  // Each call carries one unusable value: NaN, infinity, a coordinate near the float limit, a null
  // pointer or a negative count.
  p.FillRect(kWhite, nan, 0, 10, 10, 1);
  p.FillRoundRect(kWhite, 0, 0, inf, 10, 2, 1);
  p.StrokeRoundRect(kWhite, 0, 0, 10, 10, -inf, 2, 1);
  p.Line(kWhite, 0, 0, 1e38f, 1e38f, 2, 1);
  p.Circle(kWhite, 50, 50, 1e20f, 2, 1);
  p.Disc(kWhite, 50, 50, 10, nan);
  p.Arc(kWhite, 50, 50, 10, nan, inf, 2, 1);
  p.Polyline(nullptr, 1000, kWhite, 2, 1);
  static const float two[] = {0, 0, 10, 10};
  p.Polyline(two, -5, kWhite, 2, 1);
  p.Text(2, "AV", kWhite, 0, nan, 10, 10, 1);
  p.Text(2, "AV", kWhite, 0, 20, 10, inf, 1);
  EXPECT_TRUE(t.Blank());
  // A size of 1e30 fails the canvas's range check, so `DrawText` returns before anything is drawn.
  p.Text(2, "AV", kWhite, 0, 1e30f, 0, 0, 1);  // absurd size: no-op
  EXPECT_TRUE(t.Blank());
  // The text is 100000 glyphs centred on 320, so its pen starts far off the left edge. Glyphs
  // further left than the pen limit are skipped while the pen still advances, and the ones
  // reaching the target are drawn.
  p.Text(2, std::string(100000, 'A').c_str(), kWhite, 1, 500, 320, 0, 1);  // wide and huge
  EXPECT_FALSE(t.Blank());

  // A painter with no canvas accepts every call and still reports its time.
  CanvasPainter nowhere(nullptr, 1.0f);
  nowhere.FillRect(kWhite, 0, 0, 10, 10, 1);
  nowhere.Text(0, "X", kWhite, 0, 10, 0, 0, 1);
  EXPECT_FLOAT_EQ(nowhere.Time(), 1.0f);
}

}  // namespace
}  // namespace fent
