// The drawing interface handed to voice modules and plug-ins, forwarding to
// the canvas. Made on the stack by a drawer for one drawing call; the callee
// must not keep it. Whatever a plug-in passes, drawing stays bounded and safe:
// the font index and alignment are clamped, a null text draws nothing, and
// the canvas ignores shapes with unusable coordinates.
//
// Threads: main thread only, during frame drawing.
#pragma once

#include "core/module/Painter.h"

namespace fent {

class Canvas;

class CanvasPainter final : public Painter {
 public:
  // time: the interface's running time in seconds, returned by every Time().
  CanvasPainter(Canvas* canvas, float time) : canvas_(canvas), time_(time) {}
  ~CanvasPainter() override {}

  void FillRect(uint32_t colour, float x, float y, float w, float h, float alpha) override;
  void FillRoundRect(uint32_t colour, float x, float y, float w, float h, float radius,
                     float alpha) override;
  void StrokeRoundRect(uint32_t colour, float x, float y, float w, float h, float radius,
                       float thickness, float alpha) override;
  void Line(uint32_t colour, float x0, float y0, float x1, float y1, float thickness,
            float alpha) override;
  void Circle(uint32_t colour, float cx, float cy, float r, float thickness,
              float alpha) override;
  void Disc(uint32_t colour, float cx, float cy, float r, float alpha) override;
  void Arc(uint32_t colour, float cx, float cy, float r, float angle0, float angle1,
           float thickness, float alpha) override;
  void Polyline(const float* xy, int count, uint32_t colour, float thickness,
                float alpha) override;
  void Text(int font, const char* text, uint32_t colour, int align, float size, float x, float y,
            float alpha) override;
  float Time() override { return time_; }

 private:
  Canvas* canvas_;
  float time_;
};

}  // namespace fent
