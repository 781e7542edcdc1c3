// The interface's software renderer. Everything is drawn on a logical
// 640 x 480 surface that is scaled uniformly and letterboxed into whatever
// 32-bit 0xAARRGGBB pixel buffer is bound for the frame. Shapes are
// anti-aliased by computing an exact coverage per device pixel and blending
// the colour by it; the canvas also owns the three interface fonts and draws
// text.
//
// Drawing is safe for any input: every shape walks only the device pixels of
// its bounding box that lie inside the clip rectangle (which always lies
// inside the buffer), and a coordinate, size or alpha that is not a finite
// number, or is absurdly far off the surface, draws nothing. Code we do not
// own (modules, plug-ins) draws through it via CanvasPainter.
//
// Threads: main thread only, no locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/canvas/Font.h"

namespace fent {

class Canvas;

// Sees each text just before the canvas draws it: the text, its colour and
// alpha, and the device pixels [x0, x1) x [y0, y1) its line covers, inside
// the clip. Tests read the pixels there to measure what lies behind a text.
// It sees lines and filled rectangles too (the traces, bars and veils a text
// may end up under or over), with the device box they may touch.
class TextProbe {
 public:
  enum ShapeKind { kShapeLine, kShapeFill };  // a stroke (line, outline, arc) or an area
  virtual ~TextProbe() = default;
  virtual void BeforeText(const Canvas& canvas, const std::string& text, uint32_t colour, float alpha, int x0,
                          int y0, int x1, int y1) = 0;
  // The same text and box once its glyphs are on the target.
  virtual void AfterText(const Canvas& canvas, const std::string& text, int x0, int y0, int x1, int y1) {
    (void)canvas, (void)text, (void)x0, (void)y0, (void)x1, (void)y1;
  }
  virtual void BeforeShape(const Canvas& canvas, int kind, int x0, int y0, int x1, int y1) {
    (void)canvas, (void)kind, (void)x0, (void)y0, (void)x1, (void)y1;
  }
  virtual void AfterShape(const Canvas& canvas, int kind, int x0, int y0, int x1, int y1) {
    (void)canvas, (void)kind, (void)x0, (void)y0, (void)x1, (void)y1;
  }
};

class Canvas {
 public:
  static constexpr float kLogicalWidth = 640.0f;
  static constexpr float kLogicalHeight = 480.0f;
  // Positions and sizes beyond this many logical units (over a hundred
  // screens away) are treated as garbage: the shape is not drawn.
  static constexpr float kMaxLogical = 100000.0f;
  // Largest target side accepted by SetTarget.
  static constexpr int kMaxTargetSide = 16384;

  Canvas();

  // Binds the buffer for this frame, resets the clip to the whole target and
  // empties the clip stack. A null buffer, a size outside 1..kMaxTargetSide or
  // a stride below the width binds nothing: every draw is then a no-op.
  void SetTarget(uint32_t* pixels, int width, int height, int stride);

  // Every pixel of the target, ignoring the clip.
  void Clear(uint32_t colour);

  void FillRect(uint32_t colour, float x, float y, float w, float h, float alpha);
  void StrokeRect(uint32_t colour, float x, float y, float w, float h, float thickness,
                  float alpha);
  void FillRoundRect(uint32_t colour, float x, float y, float w, float h, float radius,
                     float alpha);
  // The outline lies inside the rectangle's edge and is at least one device
  // pixel thick.
  void StrokeRoundRect(uint32_t colour, float x, float y, float w, float h, float radius,
                       float thickness, float alpha);
  // Round ends; never thinner than 0.8 device pixels.
  void Line(uint32_t colour, float x0, float y0, float x1, float y1, float thickness,
            float alpha);
  // count points as x, y pairs: count - 1 lines, each blended on its own.
  void Polyline(const float* xy, int count, uint32_t colour, float thickness, float alpha);
  void Circle(uint32_t colour, float cx, float cy, float r, float thickness, float alpha);
  // Angles in radians, clockwise from straight up; round ends.
  void Arc(uint32_t colour, float cx, float cy, float r, float angle0, float angle1,
           float thickness, float alpha);
  void FillCircle(uint32_t colour, float cx, float cy, float r, float alpha);
  // An 8-bit image (row-major, width bytes per row) scaled into the rectangle
  // by nearest sample and tinted by the colour; written opaque.
  void BlitMask(const uint8_t* data, int width, int height, uint32_t colour, float x, float y,
                float w, float h);

  void PushClip(float x, float y, float w, float h);
  void PopClip();

  // Loads fonts 0, 1 and 2 from the folder; true only when all three loaded.
  // A font that fails stays unloaded and its text is drawn as a faint bar.
  bool LoadFonts(const std::string& folder);
  // Width in logical units. align: 0 left, 1 centre, 2 right of x; y is the
  // top of the line. DrawText returns the same width as MeasureText.
  float MeasureText(int font, const std::string& text, float size);
  float DrawText(int font, const std::string& text, uint32_t colour, int align, float size,
                 float x, float y, float alpha);

  // The probe told of every text from now on (null: none).
  void SetTextProbe(TextProbe* probe) { text_probe_ = probe; }

  // Device pixels per em for a text size in logical units.
  int TextPixelSize(float size) const;

  Font& GetFont(int index);

  uint32_t* Pixels() const { return pixels_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Stride() const { return stride_; }
  float Scale() const { return scale_; }
  float OffsetX() const { return offset_x_; }
  float OffsetY() const { return offset_y_; }
  int ClipX0() const { return clip_x0_; }
  int ClipY0() const { return clip_y0_; }
  int ClipX1() const { return clip_x1_; }
  int ClipY1() const { return clip_y1_; }

 private:
  // Blends one pixel that the caller already knows lies inside the clip.
  void BlendAt(int j, int i, uint32_t colour, float coverage) {
    uint32_t* p = pixels_ + static_cast<size_t>(i) * static_cast<size_t>(stride_) + j;
    if (!(coverage > 0.0f)) return;
    if (coverage >= 1.0f) {
      *p = colour;
      return;
    }
    const uint32_t k = static_cast<uint32_t>(coverage * 256.0f);
    const uint32_t d = *p;
    const uint32_t rb = (((colour & 0xFF00FFu) * k + (d & 0xFF00FFu) * (256u - k)) >> 8) & 0xFF00FFu;
    const uint32_t g = (((colour & 0x00FF00u) * k + (d & 0x00FF00u) * (256u - k)) >> 8) & 0x00FF00u;
    *p = 0xFF000000u | rb | g;
  }

  // Clipped index range [lo, hi) of device rows (or columns) for the float
  // bounds [first, end); false when nothing of it lies inside the clip.
  bool RowRange(float first, float end, int& lo, int& hi) const;
  bool ColumnRange(float first, float end, int& lo, int& hi) const;

  void BlendIfClipped(int j, int i, uint32_t colour, float coverage);
  // Row i, columns [lo, hi) clipped, all at one coverage.
  void FillSpan(int i, int lo, int hi, uint32_t colour, float coverage);
  // Rows [ia, ib) of a box with fractional left and right edges: on each,
  // the two edge columns get the covered fraction times a, then the columns
  // between get a.
  void EdgeRows(int ia, int ib, float left, float right, uint32_t colour, float a);
  // Tells the probe (if any) of a shape over the device box from (left, top)
  // to (right, bottom), clipped, and again once the shape is on the target
  // (whichever way its drawing returns).
  class ShapeNotice {
   public:
    ShapeNotice(Canvas& canvas, int kind, float left, float top, float right, float bottom);
    ~ShapeNotice();
    ShapeNotice(const ShapeNotice&) = delete;
    ShapeNotice& operator=(const ShapeNotice&) = delete;

   private:
    Canvas& canvas_;
    int kind_;
  };
  void DrawGlyph(const Glyph& g, int64_t pen_x, int64_t baseline, uint32_t colour, float alpha);

  // Row i, columns [j0, j1) (inside the clip) of a rounded box with centre
  // column cx: coverage_of(dx) gives the coverage of the pixel whose offset
  // past the box's straight part is dx = |j + 0.5 - cx| - half_w, the row's
  // offset being dy. Where dx <= min(dy, 0) the box distance no longer
  // depends on dx; those columns form one run in the middle of the row (dx
  // falls, then rises, along it), blended as a span at the coverage of its
  // first pixel. Only the pixels either side of it, over the corners and
  // edges, are computed one by one.
  template <typename CoverageOf>
  void BoxRow(int i, int j0, int j1, float cx, float half_w, float dy, uint32_t colour,
              CoverageOf coverage_of);

  uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  float scale_ = 1.0f;
  float offset_x_ = 0.0f;
  float offset_y_ = 0.0f;
  int clip_x0_ = 0;
  int clip_y0_ = 0;
  int clip_x1_ = 0;
  int clip_y1_ = 0;
  std::vector<int> clip_stack_;
  std::vector<uint32_t> blit_columns_;  // BlitMask's source column per target column
  Font fonts_[3];
  TextProbe* text_probe_ = nullptr;
  int probe_box_[4] = {};  // the box told to the probe for the text being drawn
  int shape_box_[4] = {};  // the box told to the probe for the shape being drawn
};

}  // namespace fent
