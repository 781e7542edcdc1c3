// The drawing interface handed to modules and plug-ins for their panels and
// icons. Plug-ins call it through its virtual table, so the order and the
// argument types of the operations below never change.
#pragma once

#include <cstdint>

namespace fent {

class Painter {
 public:
  virtual ~Painter() {}
  virtual void FillRect(uint32_t colour, float x, float y, float w, float h, float alpha) = 0;
  virtual void FillRoundRect(uint32_t colour, float x, float y, float w, float h, float radius,
                             float alpha) = 0;
  virtual void StrokeRoundRect(uint32_t colour, float x, float y, float w, float h, float radius,
                               float thickness, float alpha) = 0;
  virtual void Line(uint32_t colour, float x0, float y0, float x1, float y1, float thickness,
                    float alpha) = 0;
  virtual void Circle(uint32_t colour, float cx, float cy, float r, float thickness,
                      float alpha) = 0;
  virtual void Disc(uint32_t colour, float cx, float cy, float r, float alpha) = 0;
  // Angles in radians, clockwise from straight up.
  virtual void Arc(uint32_t colour, float cx, float cy, float r, float angle0, float angle1,
                   float thickness, float alpha) = 0;
  virtual void Polyline(const float* xy, int count, uint32_t colour, float thickness,
                        float alpha) = 0;
  // font 0..2, align 0 left / 1 centre / 2 right, y is the top of the line.
  virtual void Text(int font, const char* text, uint32_t colour, int align, float size, float x,
                    float y, float alpha) = 0;
  // Seconds of interface running time, for animation.
  virtual float Time() = 0;
};

}  // namespace fent
