/*
 * Tests the software canvas by drawing into small in-memory targets and comparing the pixels with
 * hand-worked values or with a per-pixel reference rule. Each Target pairs a canvas with its own
 * black pixel vector, so every test starts from a fresh frame. Logical 640x480 coordinates pass
 * through the canvas's scale and letterbox offsets into device pixels. Shape tests rebuild the
 * expected image by sampling a coverage function at each pixel centre and quantising it the way
 * the canvas blends white over black. Clip and safety tests check that no draw leaves the clip
 * rectangle or touches the target when given unusable numbers.
 */
#include "ui/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ui/canvas/CanvasTestTarget.h"

namespace fent {
namespace {

using canvas_testing::kBlack;
using canvas_testing::kNaN;
using canvas_testing::kWhite;
using canvas_testing::Target;
// Positive infinity; it joins NaN and huge finite values as inputs the canvas must refuse.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Grey level a white pixel gets over black at coverage c.
uint32_t GreyAt(float c) {
  // Quantises coverage the way the canvas blends white over black. k = floor(c·256), then each
  // channel is 255·k >> 8. So c = 0.5 gives k = 128 and 127 (0x7F) per channel, and c = 0.9 gives
  // k = 230 and 229.
  const uint32_t k = static_cast<uint32_t>(c * 256.0f);
  const uint32_t v = (255u * k) >> 8;
  return 0xFF000000u | (v << 16) | (v << 8) | v;
}

// Each expected scale is the smaller of w/640 and h/480, and the offset centres the logical
// surface on the other axis. For 1280x720 that is min(2, 1.5) = 1.5 and (1280 − 960) / 2 = 160.
// For 640x960 it is scale 1 and (960 − 480) / 2 = 240 down.
TEST(CanvasTarget, ScaleAndLetterboxFollowTheTargetSize) {
  struct Case {
    int w, h;
    float scale, ox, oy;
  } cases[] = {
      {640, 480, 1.0f, 0.0f, 0.0f},   {1280, 720, 1.5f, 160.0f, 0.0f},
      {800, 480, 1.0f, 80.0f, 0.0f},  {320, 240, 0.5f, 0.0f, 0.0f},
      {640, 960, 1.0f, 0.0f, 240.0f}, {1920, 1080, 2.25f, 240.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Target t(c.w, c.h);
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // The scale comes from single-precision reciprocals of 480 and 640, so
    // it may sit one float step off the exact ratio.
    EXPECT_NEAR(t.canvas.Scale(), c.scale, 1e-6);
    EXPECT_NEAR(t.canvas.OffsetX(), c.ox, 1e-3);
    EXPECT_NEAR(t.canvas.OffsetY(), c.oy, 1e-3);
    // Before any PushClip the clip is the whole target, letterbox bars included.
    EXPECT_EQ(t.canvas.ClipX1(), c.w);
    EXPECT_EQ(t.canvas.ClipY1(), c.h);
  }
}

// At scale 1.5 the logical width of 640 spans 960 device columns, from offset 160 through 1119,
// and all 720 rows, so the bars on either side stay black.
TEST(CanvasTarget, LogicalSurfaceLandsInsideTheLetterbox) {
  Target t(1280, 720);
  t.canvas.FillRect(kWhite, 0, 0, 640, 480, 1.0f);
  EXPECT_EQ(t.At(159, 300), kBlack);
  EXPECT_EQ(t.At(160, 300), kWhite);
  EXPECT_EQ(t.At(1119, 0), kWhite);
  EXPECT_EQ(t.At(1119, 719), kWhite);
  EXPECT_EQ(t.At(1120, 300), kBlack);
}

// Each case is a target the canvas must refuse: no pixels, zero width, negative height, a stride
// shorter than a row, or a row far longer than the 3072-pixel buffer. The test passes only if no
// draw call writes anywhere in the buffer.
TEST(CanvasTarget, UnusableTargetsDrawNothing) {
  std::vector<uint32_t> buffer(64 * 48, kBlack);
  struct Case {
    uint32_t* pixels;
    int w, h, stride;
  } cases[] = {{nullptr, 64, 48, 64}, {buffer.data(), 0, 48, 64}, {buffer.data(), 64, -1, 64},
               {buffer.data(), 64, 48, 63}, {buffer.data(), 100000, 1, 100000}};
  for (const Case& c : cases) {
    Canvas canvas;
    canvas.SetTarget(c.pixels, c.w, c.h, c.stride);
    canvas.Clear(kWhite);
    canvas.FillRect(kWhite, 0, 0, 640, 480, 1.0f);
    canvas.FillCircle(kWhite, 320, 240, 100, 1.0f);
    canvas.DrawText(0, "TEXT", kWhite, 0, 20, 10, 10, 1.0f);
  }
  for (uint32_t p : buffer) ASSERT_EQ(p, kBlack);
}

// The third argument gives rows of 16 words for 10 visible columns. Clear fills only those 10
// columns of every row, leaves the padding black and ignores the 1x1 clip pushed before it.
TEST(CanvasTarget, ClearPaintsEveryRowAndOnlyTheWidth) {
  Target t(10, 4, 16);
  t.canvas.PushClip(2, 2, 1, 1);
  t.canvas.Clear(0xFF123456u);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(t.At(x, y), x < 10 ? 0xFF123456u : kBlack);
  }
}

TEST(CanvasBlend, CoverageBlendsByTheTwoWordRule) {
  struct Case {
    const char* name;
    uint32_t background, colour;
    float alpha;
    uint32_t expected;
  } cases[] = {
      {"half white over black", kBlack, kWhite, 0.5f, 0xFF7F7F7Fu},
      {"full cover keeps the alpha byte", kBlack, 0x80FFFFFFu, 1.0f, 0x80FFFFFFu},
      {"blended pixel is opaque", kBlack, 0x80FFFFFFu, 0.5f, 0xFF7F7F7Fu},
      {"quarter red over blue", 0xFF0000FFu, 0xFFFF0000u, 0.25f, 0xFF3F00BFu},
      {"alpha above one writes as given", kBlack, 0x11223344u, 3.0f, 0x11223344u},
      {"zero alpha leaves the pixel", 0xFF102030u, kWhite, 0.0f, 0xFF102030u},
      {"negative alpha leaves the pixel", 0xFF102030u, kWhite, -1.0f, 0xFF102030u},
      {"NaN alpha leaves the pixel", 0xFF102030u, kWhite, kNaN, 0xFF102030u},
      {"tiny cover rounds to no change but opaque", 0x00102030u, kWhite, 0.001f, 0xFF102030u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t(640, 480);
    t.canvas.Clear(c.background);
    t.canvas.FillRect(c.colour, 10, 10, 1, 1, c.alpha);
    EXPECT_EQ(t.At(10, 10), c.expected);
    // The neighbouring pixel checks that a one-pixel rectangle at whole coordinates touches only
    // its own pixel.
    EXPECT_EQ(t.At(11, 10), c.background);
  }
}

// A column's coverage is the share of it that the rectangle's span overlaps. x = 10.25 with width
// 2.5 reaches 12.75, so columns 10, 11 and 12 get 0.75, 1 and 0.75. A span lying inside one
// column, 10.25 to 10.75, gives that column 0.5. Rows work the same way, so y = 9.5 with height 1
// covers half of row 10.
TEST(CanvasFillRect, FractionalEdgesGetTheirCoveredShare) {
  struct Case {
    float x, y, w, h;
    std::vector<std::pair<int, float>> columns;  // row 10 coverage per column
  } cases[] = {
      {10.5f, 10, 1, 1, {{9, 0}, {10, 0.5f}, {11, 0.5f}, {12, 0}}},
      {10.25f, 10, 0.5f, 1, {{9, 0}, {10, 0.5f}, {11, 0}}},
      {10.25f, 10, 2.5f, 1, {{10, 0.75f}, {11, 1}, {12, 0.75f}, {13, 0}}},
      {10, 9.5f, 1, 1, {{10, 0.5f}}},   // half of the row below the top edge
      {10, 10, 1, 0.25f, {{10, 0.25f}}},
      {12, 10, -2, 1, {{10, 0}, {11, 0}, {12, 0}}},  // negative width: nothing
  };
  for (const Case& c : cases) {
    Target t(640, 480);
    t.canvas.FillRect(kWhite, c.x, c.y, c.w, c.h, 1.0f);
    for (auto [column, coverage] : c.columns) {
      SCOPED_TRACE("x=" + std::to_string(c.x) + " column " + std::to_string(column));
      // A share of one maps to white, zero to untouched black, and anything between to GreyAt's
      // quantised grey.
      EXPECT_EQ(t.At(column, 10), coverage >= 1.0f ? kWhite : (coverage > 0 ? GreyAt(coverage) : kBlack));
    }
  }
}

// The top and bottom bars take the full width and the side bars only the height between them (30 −
// 2·2.5), so no pixel is blended twice. At alpha 0.7 any overlap would show as a brighter corner
// and break the equality.
TEST(CanvasShapes, StrokeRectIsFourRectangles) {
  Target a(640, 480), b(640, 480);
  a.canvas.StrokeRect(kWhite, 20.5f, 30.25f, 40, 30, 2.5f, 0.7f);
  b.canvas.FillRect(kWhite, 20.5f, 30.25f, 40, 2.5f, 0.7f);
  b.canvas.FillRect(kWhite, 20.5f, 30.25f + 30 - 2.5f, 40, 2.5f, 0.7f);
  b.canvas.FillRect(kWhite, 20.5f, 30.25f + 2.5f, 2.5f, 30 - 5.0f, 0.7f);
  b.canvas.FillRect(kWhite, 20.5f + 40 - 2.5f, 30.25f + 2.5f, 2.5f, 30 - 5.0f, 0.7f);
  EXPECT_EQ(a.pixels, b.pixels);
}

// With radius zero, a rounded fill at whole coordinates must match the plain rectangle pixel for
// pixel.
TEST(CanvasShapes, RoundRectWithoutRadiusMatchesAlignedRect) {
  Target a(640, 480), b(640, 480);
  a.canvas.FillRoundRect(kWhite, 20, 30, 40, 25, 0, 1.0f);
  b.canvas.FillRect(kWhite, 20, 30, 40, 25, 1.0f);
  EXPECT_EQ(a.pixels, b.pixels);
}

// Radius 10 puts the top-left arc's centre at (30, 30). Pixel (20, 20) has its centre 9.5·√2 ≈
// 13.4 away, more than 10.5, so it gets no coverage. Mid-edge pixels such as (20, 40) are fully
// inside.
TEST(CanvasShapes, RoundRectCutsItsCorners) {
  Target t(640, 480);
  t.canvas.FillRoundRect(kWhite, 20, 20, 40, 40, 10, 1.0f);
  EXPECT_EQ(t.At(20, 20), kBlack);  // corner pixel lies outside the arc
  EXPECT_EQ(t.At(59, 59), kBlack);
  EXPECT_EQ(t.At(40, 40), kWhite);
  EXPECT_EQ(t.At(20, 40), kWhite);  // straight edge
  EXPECT_EQ(t.At(40, 20), kWhite);
  EXPECT_EQ(t.At(19, 40), kBlack);
}

// Thickness 0 still draws a line one device pixel wide along the inside of the 20x20 box, in
// columns 10 and 29 and rows 10 and 29. The interior and the pixels just outside stay black.
TEST(CanvasShapes, ThinRoundRectOutlineIsOneDevicePixel) {
  Target t(640, 480);
  t.canvas.StrokeRoundRect(kWhite, 10, 10, 20, 20, 0, 0, 1.0f);
  EXPECT_EQ(t.At(9, 20), kBlack);
  EXPECT_EQ(t.At(10, 20), kWhite);
  EXPECT_EQ(t.At(11, 20), kBlack);
  EXPECT_EQ(t.At(29, 20), kWhite);
  EXPECT_EQ(t.At(28, 20), kBlack);
  EXPECT_EQ(t.At(20, 10), kWhite);
  EXPECT_EQ(t.At(20, 29), kWhite);
  EXPECT_EQ(t.At(20, 20), kBlack);
}

// The outline, line, arc and disc walk only the pixels near the shape on each
// row. Checked against the per-pixel coverage rule evaluated over the whole
// target: the same pixels, bit for bit.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Builds the expected image for one white shape on black by sampling coverage at every pixel
// centre of a w×h target. It skips non-positive or NaN values and quantises the rest exactly as
// GreyAt does.
std::vector<uint32_t> Reference(int w, int h, const std::function<float(float, float)>& coverage) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, kBlack);
  for (int i = 0; i < h; ++i) {
    for (int j = 0; j < w; ++j) {
      const float c = coverage(j + 0.5f, i + 0.5f);
      if (!(c > 0.0f)) continue;
      if (c >= 1.0f) {
        out[static_cast<size_t>(i) * w + j] = kWhite;
      } else {
        const uint32_t k = static_cast<uint32_t>(c * 256.0f);
        const uint32_t v = (255u * k) >> 8;
        out[static_cast<size_t>(i) * w + j] = 0xFF000000u | (v << 16) | (v << 8) | v;
      }
    }
  }
  return out;
}

// Three sub-pixel shifts place each shape's edges at different fractions of a pixel, so the row
// walks' first and last columns are checked at several offsets.
TEST(CanvasShapes, RowWalksMatchThePerPixelRule) {
  for (float shift : {0.0f, 0.3f, 0.71f}) {
    SCOPED_TRACE(shift);
    {  // rounded outline with straight rows
      // sd below is the signed distance from the rounded box of radius r, negative inside. The
      // stroke is the band where sd lies in [−t, 0]. t/2 + 0.5 − |sd + t/2| gives full cover
      // inside that band and falls to zero half a pixel beyond each side. On the outer edge sd =
      // 0, so with t = 3.3 the cover is 1.65 + 0.5 − 1.65 = 0.5.
      const float l = 10.3f + shift, tp = 10.6f, W = 50.5f, H = 80.2f, r = 6, t = 3.3f;
      Target a(640, 480);
      a.canvas.StrokeRoundRect(kWhite, l, tp, W, H, r, t, 1.0f);
      const float cx = l + W * 0.5f, cy = tp + H * 0.5f;
      EXPECT_EQ(a.pixels, Reference(640, 480, [&](float px, float py) {
                  const float dx = std::fabs(px - cx) - (W * 0.5f - r);
                  const float dy = std::fabs(py - cy) - (H * 0.5f - r);
                  const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
                  const float sd = std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f) - r;
                  return Clamp01(t * 0.5f + 0.5f - std::fabs(sd + t * 0.5f));
                }));
    }
    // The three lines are a long diagonal, a short steep line and a thick, nearly horizontal line
    // whose end rises only 0.2 plus the shift over 390 pixels.
    for (auto [x0, y0, x1, y1, th] : std::vector<std::array<float, 5>>{
             {20, 30 + shift, 300, 200, 3}, {50 + shift, 400, 60, 20, 1}, {10, 50, 400, 50.2f + shift, 5}}) {
      Target a(640, 480);
      a.canvas.Line(kWhite, x0, y0, x1, y1, th, 1.0f);
      // The reference projects each pixel centre onto the segment with u clamped to 0..1, so the
      // ends are round. Widths below 0.8 are raised to 0.8 before halving.
      const float hw = std::max(th, 0.8f) * 0.5f, dx = x1 - x0, dy = y1 - y0;
      const float inv = 1.0f / (dx * dx + dy * dy);
      EXPECT_EQ(a.pixels, Reference(640, 480, [&](float px, float py) {
                  const float u = Clamp01(((px - x0) * dx + (py - y0) * dy) * inv);
                  const float qx = px - (x0 + u * dx), qy = py - (y0 + u * dy);
                  return Clamp01(hw - std::sqrt(qx * qx + qy * qy) + 0.5f);
                }));
    }
    {  // arc with caps, and a disc
      // The sweep runs from −2.3 to 2.3 radians at thickness 5, so the half width is 2.5 and a gap
      // of about 1.68 radians is left around the bottom.
      const float cx = 200 + shift, cy = 150, R = 60, hw = 2.5f, lo = -2.3f, hi = 2.3f;
      Target a(640, 480);
      a.canvas.Arc(kWhite, cx, cy, R, lo, hi, 5, 1.0f);
      const float e0x = cx + R * std::sin(lo), e0y = cy - R * std::cos(lo);
      const float e1x = cx + R * std::sin(hi), e1y = cy - R * std::cos(hi);
      EXPECT_EQ(a.pixels, Reference(640, 480, [&](float px, float py) {
                  const float dist = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
                  float p = std::fabs(dist - R);
                  // A pixel more than one pixel beyond the half width cannot be covered, so it
                  // returns before its angle is worked out.
                  if (p > hw + 1.0f) return 0.0f;
                  // Angles run clockwise from straight up in y-down space: atan2(dx, −dy) is 0
                  // above the centre and π/2 to its right. The next line adds whole turns
                  // (0.15915494 is 1/(2π)) to bring theta into [lo, lo + 2π). A theta still past
                  // hi lies in the gap, and its cover comes from the distance to the nearer end
                  // point, which makes the caps round.
                  float theta = std::atan2(px - cx, -(py - cy));
                  if (theta < lo) theta += std::ceil((lo - theta) * 0.15915494f) * 6.2831855f;
                  if (theta > hi)
                    p = std::sqrt(std::min((px - e0x) * (px - e0x) + (py - e0y) * (py - e0y),
                                           (px - e1x) * (px - e1x) + (py - e1y) * (py - e1y)));
                  return Clamp01(hw - p + 0.5f);
                }));
      Target d(640, 480);
      // A disc's coverage is radius − distance + 0.5, so any pixel centre within r − 0.5 of the
      // centre is fully white.
      d.canvas.FillCircle(kWhite, cx, cy, 40.3f, 1.0f);
      EXPECT_EQ(d.pixels, Reference(640, 480, [&](float px, float py) {
                  const float dist = std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy));
                  return Clamp01(40.3f - dist + 0.5f);
                }));
    }
  }
}

// The same check over many shapes of every size, position, thickness and
// angle, on the window's 1.5 scale and on a plain one: boxes whose corner
// rows blend their flat middles as one span, outlines, lines whose rows
// visit only the columns within reach, arcs that decide their angle once per
// run of pixels. The reference evaluates every pixel of a bounding box
// generously larger than the shape (device coordinates, as the rules state).
TEST(CanvasShapes, RowWalksMatchThePerPixelRuleForManyShapes) {
  // A linear congruential generator with a fixed seed makes every run draw the same shapes.
  // uniform takes the state's top 24 bits as a fraction of 2^24, so it returns values in [lo, hi).
  uint32_t seed = 12345u;
  auto uniform = [&seed](float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) * (1.0f / 16777216.0f);
  };
  struct Size {
    int w, h;
  };
  // 1280x720 tests scale 1.5 with a 160-pixel left offset, and 640x480 tests scale 1 with no
  // offset.
  for (Size size : {Size{1280, 720}, Size{640, 480}}) {
    Target t(size.w, size.h);
    const float s = t.canvas.Scale(), ox = t.canvas.OffsetX(), oy = t.canvas.OffsetY();
    // White at coverage c over black, pixels of [x0, x1) x [y0, y1) only.
    auto reference = [&](float x0, float y0, float x1, float y1, const std::function<float(float, float)>& coverage) {
      std::vector<uint32_t> out(t.pixels.size(), kBlack);
      // The box is widened outward to whole pixels and clamped to the target. Pixels outside it
      // stay black, so each caller's box must enclose the whole shape.
      const int j0 = std::max(0, static_cast<int>(std::floor(x0))), j1 = std::min(size.w, static_cast<int>(std::ceil(x1)));
      const int i0 = std::max(0, static_cast<int>(std::floor(y0))), i1 = std::min(size.h, static_cast<int>(std::ceil(y1)));
      for (int i = i0; i < i1; ++i) {
        for (int j = j0; j < j1; ++j) {
          const float c = coverage(static_cast<float>(j) + 0.5f, static_cast<float>(i) + 0.5f);
          if (c > 0.0f) out[static_cast<size_t>(i) * size.w + j] = c >= 1.0f ? kWhite : GreyAt(c);
        }
      }
      return out;
    };
    for (int n = 0; n < 40; ++n) {
      SCOPED_TRACE("size " + std::to_string(size.w) + " shape " + std::to_string(n));
      // Boxes at least two device pixels wide: a narrower one's straight rows
      // blend the one column both its edges fall in twice, which the
      // reference below does not model.
      const float x = uniform(20, 400), y = uniform(20, 300), w = uniform(2, 200), h = uniform(0.5f, 150);
      // Every fifth shape gets a radius up to 60, large enough to be clamped to half the smaller
      // side. Thicknesses from 0 to 5 include thin strokes that hit the minimum widths.
      const float radius = n % 5 == 0 ? uniform(0, 60) : uniform(0, 10), th = uniform(0, 5);
      // One shape in three blends at partial alpha, so the references multiply coverage by alpha
      // before quantising.
      const float alpha = n % 3 == 0 ? uniform(0.1f, 1.0f) : 1.0f;
      // All reference work is in device pixels. A logical x maps to x·s + ox, so on 1280x720 x =
      // 20 lands at 190.
      const float L = x * s + ox, T = y * s + oy, W = w * s, H = h * s, R = L + W, B = T + H;
      const float cx = L + W * 0.5f, cy = T + H * 0.5f;
      // Signed distance from a box whose half sizes have already been taken off dx and dy. Outside
      // the box it is positive, the distance to the nearest edge or corner. Inside it is negative,
      // by the depth to the nearest edge.
      auto box_distance = [](float dx, float dy) {
        const float qx = std::max(dx, 0.0f), qy = std::max(dy, 0.0f);
        return std::sqrt(qx * qx + qy * qy) + std::min(std::max(dx, dy), 0.0f);
      };
      {
        // The radius is clamped to half the smaller side so the corner arcs never overlap.
        const float r = std::min(radius * s, std::min(W, H) * 0.5f);
        std::fill(t.pixels.begin(), t.pixels.end(), kBlack);
        t.canvas.FillRoundRect(kWhite, x, y, w, h, radius, alpha);
        EXPECT_EQ(t.pixels, reference(L - 2, T - 2, R + 2, B + 2, [&](float px, float py) {
                    // Rows more than one pixel plus the radius from the top and bottom count as
                    // straight. Their inner columns get full alpha and the two end columns their
                    // covered share, as FillRect gives. With L = 10.3, column 10 gets 11 − 10.3 =
                    // 0.7 of alpha. Corner rows use the distance rule instead, still cut off at
                    // floor(L) and ceil(R).
                    if (T + 1.0f + r < py && py < B - 1.0f - r) {  // a straight row: covered shares
                      const float first = std::floor(L), end = std::ceil(R);
                      if (px < first || px > end) return 0.0f;
                      if (px < first + 1.0f) return (std::min(R, first + 1.0f) - L) * alpha;
                      if (px > end - 1.0f) return (R - std::max(end - 1.0f, L)) * alpha;
                      return alpha;
                    }
                    if (px < std::floor(L) || px > std::ceil(R)) return 0.0f;
                    const float d = box_distance(std::fabs(px - cx) - (W * 0.5f - r), std::fabs(py - cy) - (H * 0.5f - r));
                    return Clamp01(r + 0.5f - d) * alpha;
                  })) << "round box " << x << " " << y << " " << w << " " << h << " r " << radius;
      }
      {
        // Here the outline's thickness is never below one device pixel, matching the thin outline
        // test above.
        const float r = std::min(std::min(W, H) * 0.5f, radius * s), tt = std::max(th * s, 1.0f);
        std::fill(t.pixels.begin(), t.pixels.end(), kBlack);
        t.canvas.StrokeRoundRect(kWhite, x, y, w, h, radius, th, alpha);
        EXPECT_EQ(t.pixels, reference(L - 3, T - 3, R + 3, B + 3, [&](float px, float py) {
                    // Columns more than one pixel beyond the box's whole-pixel extent fall outside
                    // the walk.
                    if (px < std::floor(L) - 1.0f || px > std::ceil(R) + 1.0f) return 0.0f;
                    const float sd = box_distance(std::fabs(px - cx) - (W * 0.5f - r), std::fabs(py - cy) - (H * 0.5f - r)) - r;
                    return Clamp01(tt * 0.5f + 0.5f - std::fabs(sd + tt * 0.5f)) * alpha;
                  })) << "outline " << x << " " << y << " " << w << " " << h << " r " << radius << " t " << th;
      }
      {
        // Every fifth shape's line is vertical (x1 = x) and every seventh horizontal, so lines
        // along an axis are checked as well as slanted ones.
        const float x1 = n % 5 == 1 ? x : x + uniform(-150, 150), y1 = y + (n % 7 == 0 ? 0.0f : uniform(-150, 150));
        const float hw = std::max(th * s, 0.8f) * 0.5f;
        const float ax = x * s + ox, ay = y * s + oy, bx = x1 * s + ox, by = y1 * s + oy;
        // For a segment shorter than about a thousandth of a pixel, inv is 0. Then u is always 0
        // and the line becomes a dot around its start.
        const float dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy, inv = l2 > 1e-6f ? 1.0f / l2 : 0.0f;
        std::fill(t.pixels.begin(), t.pixels.end(), kBlack);
        t.canvas.Line(kWhite, x, y, x1, y1, th, alpha);
        EXPECT_EQ(t.pixels, reference(std::min(ax, bx) - hw - 3, std::min(ay, by) - hw - 3, std::max(ax, bx) + hw + 3,
                                      std::max(ay, by) + hw + 3, [&](float px, float py) {
                                        const float u = Clamp01(((px - ax) * dx + (py - ay) * dy) * inv);
                                        const float qx = px - (ax + u * dx), qy = py - (ay + u * dy);
                                        return Clamp01(hw - std::sqrt(qx * qx + qy * qy) + 0.5f) * alpha;
                                      }))
            << "line " << x << " " << y << " " << x1 << " " << y1 << " t " << th;
      }
      {
        // One shape in nine gets a radius between −4 and 0. Every fourth shape picks its end angle
        // freely, so it may come before the start; the others sweep up to 4 radians forward from
        // a0.
        const float rr = n % 9 == 4 ? uniform(-4, 0) : uniform(1, 80), a0 = uniform(-8, 8), a1 = n % 4 == 0 ? uniform(-8, 8) : a0 + uniform(0, 4);
        const float hw = std::max(th * s, 0.8f) * 0.5f, RR = rr * s, ccx = x * s + ox, ccy = y * s + oy;
        // The reference sorts the two angles, matching the earlier check that reversed angles draw
        // the same arc.
        const float lo = std::min(a0, a1), hi = std::max(a0, a1);
        const float e0x = ccx + RR * std::sin(lo), e0y = ccy - RR * std::cos(lo);
        const float e1x = ccx + RR * std::sin(hi), e1y = ccy - RR * std::cos(hi);
        std::fill(t.pixels.begin(), t.pixels.end(), kBlack);
        t.canvas.Arc(kWhite, x, y, rr, a0, a1, th, alpha);
        // The box is sized with fabs(RR) because the radius may be negative.
        EXPECT_EQ(t.pixels, reference(ccx - std::fabs(RR) - hw - 3, ccy - std::fabs(RR) - hw - 3, ccx + std::fabs(RR) + hw + 3,
                                      ccy + std::fabs(RR) + hw + 3,
                                      [&](float px, float py) {
                                        const float ddx = px - ccx, ddy = py - ccy;
                                        float p = std::fabs(std::sqrt(ddx * ddx + ddy * ddy) - RR);
                                        if (p > hw + 1.0f) return 0.0f;
                                        // A sweep within 0.0001 of a full turn is drawn as a whole
                                        // ring, with no angle test and no caps.
                                        if (hi - lo < 6.2830853f) {
                                          float theta = std::atan2(ddx, -ddy);
                                          if (theta < lo) theta += std::ceil((lo - theta) * 0.15915494f) * 6.2831855f;
                                          if (theta > hi) {
                                            const float qx = px - e0x, qy = py - e0y, rx = px - e1x, ry = py - e1y;
                                            p = std::sqrt(std::min(qx * qx + qy * qy, rx * rx + ry * ry));
                                          }
                                        }
                                        return Clamp01(hw - p + 0.5f) * alpha;
                                      }))
            << "arc " << x << " " << y << " r " << rr << " from " << a0 << " to " << a1 << " t " << th;
      }
    }
  }
}

// A partly covered span blends every pixel by the two-word rule, whatever
// the colours below it and the span's length and start.
TEST(CanvasBlend, SpansBlendEachPixelByTheTwoWordRule) {
  // Random words fill every pixel, alpha bytes included, so each blended pixel starts from a
  // different colour below.
  Target t(640, 480);
  uint32_t seed = 99u;
  for (uint32_t& p : t.pixels) {
    seed = seed * 1664525u + 1013904223u;
    p = seed;
  }
  const std::vector<uint32_t> below = t.pixels;
  // For 0.37, k is floor(94.72) = 94. The colour's own alpha byte 0x80 plays no part, and each
  // blended pixel comes out with alpha 0xFF.
  const uint32_t colour = 0x80C0306Au;
  const float alpha = 0.37f;
  // Row i starts at column i and is 600 − 7i long, so it ends before column 600 − 6i. The thirteen
  // spans each have a different start and length.
  for (int i = 0; i < 13; ++i) t.canvas.FillRect(colour, static_cast<float>(i), static_cast<float>(i), 600.0f - static_cast<float>(i * 7), 1, alpha);
  const uint32_t k = static_cast<uint32_t>(alpha * 256.0f);
  for (int i = 0; i < 13; ++i) {
    for (int j = 0; j < 640; ++j) {
      const size_t at = static_cast<size_t>(i) * 640 + j;
      const uint32_t d = below[at];
      // inside mirrors those bounds. Start and length are whole, so each span pixel is fully
      // covered and blends at alpha alone.
      const bool inside = j >= i && j < 600 - i * 6;
      const uint32_t expected = !inside ? d
                                        : 0xFF000000u | ((((colour & 0xFF00FFu) * k + (d & 0xFF00FFu) * (256u - k)) >> 8) & 0xFF00FFu) |
                                              ((((colour & 0x00FF00u) * k + (d & 0x00FF00u) * (256u - k)) >> 8) & 0x00FF00u);
      ASSERT_EQ(t.pixels[at], expected) << "row " << i << " column " << j;
    }
  }
}

// A zero-length line of thickness 4 is a disc of radius 2 around (100.5, 100.5), symmetric about
// pixel 100. The second line has thickness 0, so the minimum half width applies. Row 10's centre
// lies on the line, while rows 9 and 11 are a full pixel away and get nothing.
TEST(CanvasShapes, ZeroLengthLineIsADotAndThinLinesKeepAMinimumWidth) {
  Target dot(640, 480);
  dot.canvas.Line(kWhite, 100.5f, 100.5f, 100.5f, 100.5f, 4, 1.0f);
  EXPECT_EQ(dot.At(100, 100), kWhite);
  EXPECT_EQ(dot.At(102, 100), dot.At(98, 100));
  EXPECT_EQ(dot.At(100, 102), dot.At(100, 98));
  EXPECT_EQ(dot.At(105, 100), kBlack);

  Target thin(640, 480);
  thin.canvas.Line(kWhite, 10, 10.5f, 20, 10.5f, 0, 1.0f);
  EXPECT_EQ(thin.At(15, 10), GreyAt(0.9f));  // half width 0.4 plus half a pixel
  EXPECT_EQ(thin.At(15, 9), kBlack);
  EXPECT_EQ(thin.At(15, 11), kBlack);
}

// A single point, or a null array with count 5, draws nothing. Three points draw exactly what two
// Line calls over the consecutive pairs draw at the same alpha.
TEST(CanvasShapes, PolylineIsItsSegments) {
  const float one[] = {10, 10};
  Target a(640, 480);
  a.canvas.Polyline(one, 1, kWhite, 2, 1.0f);
  a.canvas.Polyline(nullptr, 5, kWhite, 2, 1.0f);
  for (uint32_t p : a.pixels) ASSERT_EQ(p, kBlack);

  const float three[] = {10, 10, 50, 30, 20, 60};
  Target b(640, 480), c(640, 480);
  b.canvas.Polyline(three, 3, kWhite, 2, 0.6f);
  c.canvas.Line(kWhite, 10, 10, 50, 30, 2, 0.6f);
  c.canvas.Line(kWhite, 50, 30, 20, 60, 2, 0.6f);
  EXPECT_EQ(b.pixels, c.pixels);
}

// 2.356 is about 3π/4, so the sweep covers the top and both sides and leaves about a quarter turn
// open at the bottom. Swapping the ends gives the same pixels. Circle draws the closed ring, so
// its bottom is drawn and its centre stays empty.
TEST(CanvasShapes, ArcAnglesRunClockwiseFromTheTop) {
  Target a(640, 480), b(640, 480);
  a.canvas.Arc(kWhite, 100, 100, 30, 2.356f, -2.356f, 3, 1.0f);
  b.canvas.Arc(kWhite, 100, 100, 30, -2.356f, 2.356f, 3, 1.0f);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(b.At(100, 70), kWhite);   // top of the ring
  EXPECT_EQ(b.At(130, 100), kWhite);  // right
  EXPECT_EQ(b.At(100, 129), kBlack);  // open at the bottom
  EXPECT_EQ(b.At(70, 100), kWhite);

  Target ring(640, 480);
  ring.canvas.Circle(kWhite, 100, 100, 30, 3, 1.0f);
  EXPECT_EQ(ring.At(100, 129), kWhite);
  EXPECT_EQ(ring.At(100, 100), kBlack);
}

TEST(CanvasShapes, ArcEndsAreRound) {
  Target t(640, 480);
  t.canvas.Arc(kWhite, 100, 100, 30, 0.0f, 1.5707964f, 6, 1.0f);
  // The cap at angle 0 (top) reaches half the thickness past the end point.
  EXPECT_NE(t.At(98, 70), kBlack);
  // Pixel 98's centre is about 1.6 from the end point (100, 70), within the half width of 3. Pixel
  // 94's centre is about 5.5 away, beyond the cap.
  EXPECT_EQ(t.At(94, 70), kBlack);
}

// Radius 10 around (50, 50): pixel 41's centre is 8.5 away and fully covered, while pixel 61's is
// 11.5 away and gets 10 − 11.5 + 0.5 < 0. Pixels 43 and 56 sit 6.5 to either side, so they must
// match.
TEST(CanvasShapes, FillCircleCoversItsDisc) {
  Target t(640, 480);
  t.canvas.FillCircle(kWhite, 50, 50, 10, 1.0f);
  EXPECT_EQ(t.At(50, 50), kWhite);
  EXPECT_EQ(t.At(41, 50), kWhite);
  EXPECT_EQ(t.At(61, 50), kBlack);
  EXPECT_EQ(t.At(43, 43), t.At(56, 56));  // symmetric
  EXPECT_EQ(t.At(40, 40), kBlack);
}

// The 2x1 mask stretched over 100x20 puts sample 0 in columns 100–149 and sample 1 in columns
// 150–199. Each pixel becomes the colour scaled by its sample, with alpha set to 0xFF, replacing
// the grey below; a zero sample writes black rather than leaving the background. A sample of 128
// gives each channel c·128/255, so 0x33 becomes 25.
TEST(CanvasShapes, BlitMaskScalesByNearestSampleAndWritesOpaque) {
  const uint8_t halves[] = {255, 0};
  Target t(640, 480);
  t.canvas.Clear(0xFF808080u);
  t.canvas.BlitMask(halves, 2, 1, 0x00336699u, 100, 10, 100, 20);
  EXPECT_EQ(t.At(100, 15), 0xFF336699u);
  EXPECT_EQ(t.At(149, 15), 0xFF336699u);
  EXPECT_EQ(t.At(150, 15), kBlack);
  EXPECT_EQ(t.At(199, 29), kBlack);
  EXPECT_EQ(t.At(200, 15), 0xFF808080u);
  EXPECT_EQ(t.At(99, 15), 0xFF808080u);

  const uint8_t grey[] = {128};
  t.canvas.BlitMask(grey, 1, 1, 0xFF336699u, 0, 0, 2, 2);
  EXPECT_EQ(t.At(1, 1), 0xFF000000u | (0x33u * 128 / 255) << 16 | (0x66u * 128 / 255) << 8 |
                            (0x99u * 128 / 255));
}

// Pushing intersects with the current clip and widens fractional edges outward to whole pixels.
// (50.5, 0, 1000, 30.2) against [10, 110)×[20, 70) gives x0 = 50, y0 = 20, x1 = 110 and y1 =
// ceil(30.2) = 31. Popping more than was pushed leaves the full-target clip, and SetTarget
// discards the stack.
TEST(CanvasClip, PushIntersectsAndPopRestores) {
  Target t(640, 480);
  t.canvas.PushClip(10, 20, 100, 50);
  EXPECT_EQ(t.canvas.ClipX0(), 10);
  EXPECT_EQ(t.canvas.ClipY0(), 20);
  EXPECT_EQ(t.canvas.ClipX1(), 110);
  EXPECT_EQ(t.canvas.ClipY1(), 70);
  t.canvas.PushClip(50.5f, 0, 1000, 30.2f);
  EXPECT_EQ(t.canvas.ClipX0(), 50);
  EXPECT_EQ(t.canvas.ClipY0(), 20);
  EXPECT_EQ(t.canvas.ClipX1(), 110);
  EXPECT_EQ(t.canvas.ClipY1(), 31);
  t.canvas.PopClip();
  EXPECT_EQ(t.canvas.ClipX0(), 10);
  EXPECT_EQ(t.canvas.ClipY1(), 70);
  t.canvas.PopClip();
  EXPECT_EQ(t.canvas.ClipX1(), 640);
  t.canvas.PopClip();  // nothing left: ignored
  EXPECT_EQ(t.canvas.ClipX0(), 0);
  EXPECT_EQ(t.canvas.ClipY1(), 480);

  t.canvas.PushClip(10, 10, 10, 10);
  t.canvas.SetTarget(t.pixels.data(), 640, 480, 640);  // a new frame resets the clip
  EXPECT_EQ(t.canvas.ClipX1(), 640);
  t.canvas.PushClip(10, 10, 10, 10);
  t.canvas.PopClip();
  EXPECT_EQ(t.canvas.ClipX1(), 640);
}

// A NaN edge hides everything until that clip is popped. A huge but finite rectangle, pushed and
// then popped, leaves later drawing unaffected.
TEST(CanvasClip, UnusableClipRectangleHidesEverythingUntilPopped) {
  Target t(640, 480);
  t.canvas.PushClip(kNaN, 0, 100, 100);
  t.canvas.FillRect(kWhite, 0, 0, 640, 480, 1.0f);
  for (uint32_t p : t.pixels) ASSERT_EQ(p, kBlack);
  t.canvas.PopClip();
  t.canvas.PushClip(-1e30f, -1e30f, 2e30f, 2e30f);
  t.canvas.PopClip();
  t.canvas.FillRect(kWhite, 0, 0, 1, 1, 1.0f);
  EXPECT_EQ(t.At(0, 0), kWhite);
}

// Every shape, drawn large across a clip rectangle, touches nothing outside it.
TEST(CanvasClip, EveryShapeStaysInsideTheClip) {
  // Each shape is drawn large enough to cross the 50x40 clip at (100, 100). Pixels outside must
  // stay black and at least one inside must change, so a shape clipped away entirely also fails.
  static const uint8_t mask[] = {255, 200, 100, 50};
  static const float points[] = {0, 0, 640, 480, 0, 480, 640, 0};
  const std::vector<std::pair<const char*, std::function<void(Canvas&)>>> shapes = {
      {"FillRect", [](Canvas& c) { c.FillRect(kWhite, -10, -10, 700, 500, 0.8f); }},
      {"StrokeRect", [](Canvas& c) { c.StrokeRect(kWhite, 95.5f, 95.5f, 60, 50, 8, 1.0f); }},
      {"FillRoundRect", [](Canvas& c) { c.FillRoundRect(kWhite, 0, 0, 640, 480, 30, 1.0f); }},
      {"StrokeRoundRect",
       [](Canvas& c) { c.StrokeRoundRect(kWhite, 98, 98, 56, 46, 10, 6, 1.0f); }},
      {"Line", [](Canvas& c) { c.Line(kWhite, 0, 0, 640, 480, 30, 1.0f); }},
      {"Polyline", [](Canvas& c) { c.Polyline(points, 4, kWhite, 12, 1.0f); }},
      {"Circle", [](Canvas& c) { c.Circle(kWhite, 125, 120, 28, 10, 1.0f); }},
      {"Arc", [](Canvas& c) { c.Arc(kWhite, 125, 120, 30, -3, 3, 12, 1.0f); }},
      {"FillCircle", [](Canvas& c) { c.FillCircle(kWhite, 125, 120, 200, 1.0f); }},
      {"BlitMask", [](Canvas& c) { c.BlitMask(mask, 2, 2, kWhite, 0, 0, 640, 480); }},
      {"Text bar", [](Canvas& c) { c.DrawText(0, "WIDE TEXT LINE", kWhite, 1, 60, 125, 90, 1.0f); }},
  };
  for (const auto& [name, draw] : shapes) {
    SCOPED_TRACE(name);
    Target t(640, 480);
    t.canvas.PushClip(100, 100, 50, 40);
    draw(t.canvas);
    int inside = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool in_clip = x >= 100 && x < 150 && y >= 100 && y < 140;
        if (!in_clip) {
          ASSERT_EQ(t.At(x, y), kBlack) << x << "," << y;
        } else if (t.At(x, y) != kBlack) {
          ++inside;
        }
      }
    }
    EXPECT_GT(inside, 0);
  }
}

// Garbage from a plug-in: not-a-number, infinite or absurd coordinates and
// sizes draw nothing and return at once (a loop over such a bounding box
// would never finish).
TEST(CanvasSafety, UnusableNumbersDrawNothing) {
  // 3e9 is finite but far beyond any usable device coordinate; the other values are NaN, both
  // infinities and ±1e30.
  const float bad[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3e9f};
  static const uint8_t mask[] = {255};
  for (float v : bad) {
    SCOPED_TRACE(v);
    Target t(640, 480);
    Canvas& c = t.canvas;
    c.FillRect(kWhite, v, 10, 10, 10, 1);
    c.FillRect(kWhite, 10, 10, v, 10, 1);
    // Alpha is NaN for every value except −∞, so each pass tests an unusable alpha. The Arc call
    // below uses +∞ in the same way, which must draw nothing even though alpha above one elsewhere
    // writes the colour as given.
    c.FillRect(kWhite, 10, 10, 10, 10, v == -kInf ? v : kNaN);
    c.StrokeRect(kWhite, 10, 10, 10, 10, v, 1);
    c.FillRoundRect(kWhite, 10, 10, 10, v, 2, 1);
    c.FillRoundRect(kWhite, 10, 10, 10, 10, v, 1);
    c.StrokeRoundRect(kWhite, 10, 10, 10, 10, 2, v, 1);
    c.StrokeRoundRect(kWhite, v, v, v, v, v, v, v);
    c.Line(kWhite, 10, 10, v, 20, 2, 1);
    c.Line(kWhite, 10, 10, 20, 20, v, 1);
    const float pts[] = {v, v, 10, 10, v, 30};
    c.Polyline(pts, 3, kWhite, 2, 1);
    c.Circle(kWhite, 50, 50, v, 2, 1);
    c.Circle(kWhite, 50, 50, 10, v, 1);
    c.Arc(kWhite, 50, 50, 10, v, 1, 2, 1);
    c.Arc(kWhite, 50, 50, 10, 0, 1, 2, v == -kInf ? v : kInf);
    c.FillCircle(kWhite, v, 50, 10, 1);
    c.FillCircle(kWhite, 50, 50, v, 1);
    c.BlitMask(mask, 1, 1, kWhite, 10, 10, v, 10);
    c.DrawText(0, "TEXT", kWhite, 0, v, 10, 10, 1);
    c.DrawText(0, "TEXT", kWhite, 0, 10, v, 10, 1);
    // A clip with an unusable edge must hide the full-screen fill until it is popped.
    c.PushClip(v, 0, 10, 10);
    c.FillRect(kWhite, 0, 0, 640, 480, 1);
    c.PopClip();
    for (uint32_t p : t.pixels) ASSERT_EQ(p, kBlack);
  }
}

TEST(CanvasSafety, HugeButFiniteShapesOnlyWalkTheVisiblePixels) {
  // At scale 0.1 each shape's box spans tens of thousands of device pixels a side, against 3072 in
  // the target. The draws must still reach the centre pixel.
  Target t(64, 48);  // scale 0.1
  Canvas& c = t.canvas;
  c.FillCircle(kWhite, 320, 240, 90000, 1);        // covers everything
  EXPECT_EQ(t.At(0, 0), kWhite);
  c.Clear(kBlack);
  c.Circle(kWhite, 320, 240, 90000, 90000, 0.5f);  // a ring wider than the screen
  c.Line(kWhite, -90000, -90000, 90000, 90000, 50000, 1);
  c.StrokeRoundRect(kWhite, -90000, -90000, 180000, 180000, 90000, 50000, 1);
  EXPECT_NE(t.At(32, 24), kBlack);
}

}  // namespace
}  // namespace fent
