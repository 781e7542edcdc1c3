// Text on the canvas: measuring, aligning and placing glyphs of the three
// interface fonts, and the faint-bar stand-in for a font that did not load.
#include <algorithm>
#include <cmath>

#include "ui/canvas/Canvas.h"
#include "ui/canvas/Utf8.h"

namespace fent {

namespace {

// A NaN fails both comparisons and an infinity fails one, so both count as unusable.
bool Sane(float v) { return v >= -Canvas::kMaxLogical && v <= Canvas::kMaxLogical; }

}  // namespace

// All three loads run even when an earlier one fails, so each font that can load does.
bool Canvas::LoadFonts(const std::string& folder) {
  const bool medium = fonts_[0].Load(folder + "/ChakraPetch-Medium.ttf");
  const bool semibold = fonts_[1].Load(folder + "/ChakraPetch-SemiBold.ttf");
  const bool mono = fonts_[2].Load(folder + "/ShareTechMono-Regular.ttf");
  return medium && semibold && mono;
}

// Rounds the device size to whole pixels: size 20 at scale 1.5 gives 30. Anything under 4.5, or
// NaN, gives the minimum, and large sizes are capped at the maximum.
int Canvas::TextPixelSize(float size) const {
  const float v = std::clamp(size * scale_, -1.0e6f, 1.0e6f);  // NaN stays NaN
  if (!(v >= 4.5f)) return Font::kMinPixelSize;                 // rounds below 5, or NaN
  const long px = std::lround(v);
  return px > Font::kMaxPixelSize ? Font::kMaxPixelSize : static_cast<int>(px);
}

// Sums glyph advances and pair kerning in device pixels at the rounded pixel size, then divides by
// the scale to get logical units.
float Canvas::MeasureText(int font, const std::string& text, float size) {
  if (!Sane(size)) return 0.0f;
  Font& f = fonts_[std::clamp(font, 0, 2)];
  // A font that did not load measures 0.55 of the size per byte of text, which also sizes its bar.
  if (!f.IsLoaded()) return size * 0.55f * static_cast<float>(text.size());
  if (text.empty()) return 0.0f;
  const int px = TextPixelSize(size);
  float sum = 0.0f;
  uint32_t prev = 0;
  for (size_t pos = 0; pos < text.size();) {
    const uint32_t cp = NextCodePoint(text, pos);
    // Kerning applies only between two consecutive code points; the first code point has no
    // predecessor.
    if (prev != 0) sum += f.Kern(static_cast<int>(prev), static_cast<int>(cp), px);
    sum += f.Glyph(static_cast<int>(cp), px).advance;
    prev = cp;
  }
  return sum / scale_;
}

float Canvas::DrawText(int font, const std::string& text, uint32_t colour, int align, float size,
                       float x, float y, float alpha) {
  // The width is measured before any check, so it is returned even when nothing can be drawn.
  const float w = MeasureText(font, text, size);
  if (!Sane(size) || !Sane(x) || !Sane(y) || !std::isfinite(alpha)) return w;
  // The pen start moves left by the whole width for align 2 or half of it for align 1. For
  // example, w = 100 centred on x = 320 starts at 270; any other value leaves x as the left edge.
  if (align == 2) {
    x -= w;
  } else if (align == 1) {
    x -= w * 0.5f;
  }
  if (text_probe_ && pixels_ != nullptr) {
    const float left = x * scale_ + offset_x_, top = y * scale_ + offset_y_;
    // Clamping before the cast keeps far-off coordinates within `int` range; `floor` and `ceil`
    // widen the box to cover partly touched pixels.
    auto device = [](float v) { return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f)); };
    const int x0 = std::max(clip_x0_, device(std::floor(left)));
    const int x1 = std::min(clip_x1_, device(std::ceil(left + w * scale_)));
    const int y0 = std::max(clip_y0_, device(std::floor(top)));
    // The probe box spans the full text size in height, not just the glyph ink.
    const int y1 = std::min(clip_y1_, device(std::ceil(top + size * scale_)));
    if (x0 < x1 && y0 < y1) {
      text_probe_->BeforeText(*this, text, colour, alpha, x0, y0, x1, y1);
      probe_box_[0] = x0, probe_box_[1] = y0, probe_box_[2] = x1, probe_box_[3] = y1;
    } else {
      // An empty box is marked by equal x ends, which makes the `AfterText` test below false.
      probe_box_[0] = probe_box_[2] = 0;
    }
  }
  Font& f = fonts_[std::clamp(font, 0, 2)];
  if (!f.IsLoaded()) {
    // The bar covers the middle 60% of the line height at 30% of the alpha.
    FillRect(colour, x, y + 0.2f * size, w, 0.6f * size, alpha * 0.3f);
    return w;
  }
  if (text.empty() || pixels_ == nullptr) return w;
  const int px = TextPixelSize(size);
  const float ascent = f.Ascent(px);
  // The baseline lies one ascent, in device pixels, below the line's top.
  const int64_t baseline = std::llround(y * scale_ + offset_y_ + ascent);
  // A pen this far off the target draws nothing more (only a string of
  // millions of characters gets there).
  const float pen_limit = static_cast<float>(kMaxTargetSide) * 64.0f;
  float pen = x * scale_ + offset_x_;
  uint32_t prev = 0;
  for (size_t pos = 0; pos < text.size();) {
    const uint32_t cp = NextCodePoint(text, pos);
    if (prev != 0) pen += f.Kern(static_cast<int>(prev), static_cast<int>(cp), px);
    // The break is taken once the pen passes the right limit. A pen still beyond the left limit
    // skips drawing but keeps advancing, so a long text that starts far left can still reach the
    // target.
    if (pen > pen_limit) break;
    const Glyph& g = f.Glyph(static_cast<int>(cp), px);
    if (pen > -pen_limit) DrawGlyph(g, std::llround(pen), baseline, colour, alpha);
    pen += g.advance;
    prev = cp;
  }
  // `AfterText` is only called when `BeforeText` was called with a non-empty box.
  if (text_probe_ && probe_box_[0] < probe_box_[2])
    text_probe_->AfterText(*this, text, probe_box_[0], probe_box_[1], probe_box_[2], probe_box_[3]);
  return w;
}

// The glyph's box is cut to the clip in 64-bit arithmetic, so a far-off pen cannot overflow. Every
// pixel it then blends lies inside the clip and therefore inside the buffer.
void Canvas::DrawGlyph(const Glyph& g, int64_t pen_x, int64_t baseline, uint32_t colour,
                       float alpha) {
  if (g.width <= 0 || g.height <= 0) return;
  const int64_t gx = pen_x + g.x0, gy = baseline + g.y0;
  const int64_t row0 = std::max<int64_t>(0, clip_y0_ - gy);
  const int64_t row1 = std::min<int64_t>(g.height, clip_y1_ - gy);
  const int64_t col0 = std::max<int64_t>(0, clip_x0_ - gx);
  const int64_t col1 = std::min<int64_t>(g.width, clip_x1_ - gx);
  // Coverage is alpha times the glyph byte divided by 255, so a full byte at alpha 1 writes the
  // colour outright.
  const float a = alpha * 0.003921569f;
  for (int64_t r = row0; r < row1; ++r) {
    const uint8_t* src = g.bitmap.data() + r * g.width;
    const int i = static_cast<int>(gy + r);
    for (int64_t c = col0; c < col1; ++c) {
      const uint8_t b = src[c];
      if (b != 0) BlendAt(static_cast<int>(gx + c), i, colour, a * static_cast<float>(b));
    }
  }
}

}  // namespace fent
