/*
 * Adapts the canvas to the `Painter` interface that modules and plug-ins draw through. Each shape
 * call forwards its arguments unchanged to the matching canvas method, or does nothing when the
 * painter was made with a null canvas. `Text` is the one call that also adapts its input: it
 * accepts a C string and clamps its indices before the canvas sees them.
 */
#include "ui/canvas/CanvasPainter.h"

#include <algorithm>
#include <string>

#include "ui/canvas/Canvas.h"

namespace fent {

// With no canvas bound the call is dropped; the canvas's own checks cover bad numbers.
void CanvasPainter::FillRect(uint32_t colour, float x, float y, float w, float h, float alpha) {
  if (canvas_) canvas_->FillRect(colour, x, y, w, h, alpha);
}

void CanvasPainter::FillRoundRect(uint32_t colour, float x, float y, float w, float h,
                                  float radius, float alpha) {
  if (canvas_) canvas_->FillRoundRect(colour, x, y, w, h, radius, alpha);
}

void CanvasPainter::StrokeRoundRect(uint32_t colour, float x, float y, float w, float h,
                                    float radius, float thickness, float alpha) {
  if (canvas_) canvas_->StrokeRoundRect(colour, x, y, w, h, radius, thickness, alpha);
}

void CanvasPainter::Line(uint32_t colour, float x0, float y0, float x1, float y1, float thickness,
                         float alpha) {
  if (canvas_) canvas_->Line(colour, x0, y0, x1, y1, thickness, alpha);
}

void CanvasPainter::Circle(uint32_t colour, float cx, float cy, float r, float thickness,
                           float alpha) {
  if (canvas_) canvas_->Circle(colour, cx, cy, r, thickness, alpha);
}

// A disc is the canvas's filled circle, the same shape under the `Painter` name.
void CanvasPainter::Disc(uint32_t colour, float cx, float cy, float r, float alpha) {
  if (canvas_) canvas_->FillCircle(colour, cx, cy, r, alpha);
}

void CanvasPainter::Arc(uint32_t colour, float cx, float cy, float r, float angle0, float angle1,
                        float thickness, float alpha) {
  if (canvas_) canvas_->Arc(colour, cx, cy, r, angle0, angle1, thickness, alpha);
}

void CanvasPainter::Polyline(const float* xy, int count, uint32_t colour, float thickness,
                             float alpha) {
  if (canvas_) canvas_->Polyline(xy, count, colour, thickness, alpha);
}

void CanvasPainter::Text(int font, const char* text, uint32_t colour, int align, float size,
                         float x, float y, float alpha) {
  if (!canvas_) return;
  // `DrawText` takes a `std::string`, so the text is copied; a null pointer becomes the empty
  // string, which measures zero wide and so places no glyph.
  const std::string copy = text ? std::string(text) : std::string();
  // Clamping maps any out-of-range index to the nearest end. For example, font 7 draws in font 2
  // and align -3 draws left-aligned, so a plug-in can never index past the three fonts.
  canvas_->DrawText(std::clamp(font, 0, 2), copy, colour, std::clamp(align, 0, 2), size, x, y,
                    alpha);
}

}  // namespace fent
