#include "ui/canvas/Canvas.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace fent {

namespace {

constexpr float kTwoPi = 6.2831855f;

// A usable logical coordinate or size: finite and not absurdly far away.
bool Sane(float v) { return v >= -Canvas::kMaxLogical && v <= Canvas::kMaxLogical; }

template <typename... T>
bool AllSane(T... v) {
  return (Sane(v) && ...);
}

bool Finite(float v) { return std::isfinite(v); }

float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

// Wide vectors where the processor has them, chosen when the program loads:
// a build for any x86-64 still blends eight pixels per step on one that can
// (not under ThreadSanitizer, whose start-up cannot resolve the clones).
#if defined(__x86_64__) && defined(__GNUC__) && defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define FENT_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define FENT_WIDE_VECTORS
#endif

// n pixels blended towards the colour by k / 256 (k < 256), as BlendAt
// does one. Per channel the blend is (s * k + d * (256 - k)) >> 8, which
// never exceeds 16 bits, so four pixels at a time are worked as sixteen
// 16-bit lanes (one byte lane each), which vectorises on any processor with
// 16-bit vector multiplies; the alpha lane's factors give 0xFF.
FENT_WIDE_VECTORS void BlendRun(uint32_t* p, int n, uint32_t colour, uint32_t k) {
  const uint32_t inv = 256u - k;
  uint16_t add[16], mul[16];
  for (int c = 0; c < 16; ++c) {
    const int byte = c % 4;  // byte of the pixel in memory
    const int shift = std::endian::native == std::endian::little ? 8 * byte : 24 - 8 * byte;
    const bool alpha = shift == 24;
    add[c] = static_cast<uint16_t>(alpha ? 0xFF00u : ((colour >> shift) & 0xFFu) * k);
    mul[c] = static_cast<uint16_t>(alpha ? 0u : inv);
  }
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    unsigned char* q = reinterpret_cast<unsigned char*>(p + j);
    for (int c = 0; c < 16; ++c) {
      q[c] = static_cast<unsigned char>(static_cast<uint16_t>(add[c] + static_cast<uint16_t>(q[c] * mul[c])) >> 8);
    }
  }
  const uint32_t srb = (colour & 0xFF00FFu) * k, sg = (colour & 0x00FF00u) * k;
  for (; j < n; ++j) {
    const uint32_t d = p[j];
    p[j] = 0xFF000000u | ((((d & 0xFF00FFu) * inv + srb) >> 8) & 0xFF00FFu) |
           ((((d & 0x00FF00u) * inv + sg) >> 8) & 0x00FF00u);
  }
}

// Distance of a pixel centre from a box shrunk by its corner radius (negative
// inside), from its offsets past the shrunk box's half sizes.
float BoxDistance(float dx, float dy) {
  const float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f);
}

}  // namespace

Canvas::Canvas() = default;

void Canvas::SetTarget(uint32_t* pixels, int width, int height, int stride) {
  clip_stack_.clear();
  if (pixels == nullptr || width < 1 || height < 1 || width > kMaxTargetSide ||
      height > kMaxTargetSide || stride < width) {
    pixels_ = nullptr;
    width_ = height_ = stride_ = 0;
    scale_ = 1.0f;
    offset_x_ = offset_y_ = 0.0f;
    clip_x0_ = clip_y0_ = clip_x1_ = clip_y1_ = 0;
    return;
  }
  pixels_ = pixels;
  width_ = width;
  height_ = height;
  stride_ = stride;
  clip_x0_ = 0;
  clip_y0_ = 0;
  clip_x1_ = width;
  clip_y1_ = height;
  scale_ = std::min(static_cast<float>(height) * 0.0020833334f,
                    static_cast<float>(width) * 0.0015625f);
  offset_x_ = (static_cast<float>(width) - kLogicalWidth * scale_) * 0.5f;
  offset_y_ = (static_cast<float>(height) - kLogicalHeight * scale_) * 0.5f;
}

void Canvas::Clear(uint32_t colour) {
  if (pixels_ == nullptr) return;
  for (int i = 0; i < height_; ++i) {
    uint32_t* row = pixels_ + static_cast<size_t>(i) * static_cast<size_t>(stride_);
    std::fill(row, row + width_, colour);
  }
}

bool Canvas::RowRange(float first, float end, int& lo, int& hi) const {
  const float a = first > static_cast<float>(clip_y0_) ? first : static_cast<float>(clip_y0_);
  const float b = end < static_cast<float>(clip_y1_) ? end : static_cast<float>(clip_y1_);
  if (!(a < b)) return false;
  lo = static_cast<int>(a);
  hi = static_cast<int>(b);
  return true;
}

bool Canvas::ColumnRange(float first, float end, int& lo, int& hi) const {
  const float a = first > static_cast<float>(clip_x0_) ? first : static_cast<float>(clip_x0_);
  const float b = end < static_cast<float>(clip_x1_) ? end : static_cast<float>(clip_x1_);
  if (!(a < b)) return false;
  lo = static_cast<int>(a);
  hi = static_cast<int>(b);
  return true;
}

void Canvas::FillSpan(int i, int lo, int hi, uint32_t colour, float coverage) {
  lo = std::max(lo, clip_x0_);
  hi = std::min(hi, clip_x1_);
  if (lo >= hi || !(coverage > 0.0f)) return;
  uint32_t* row = pixels_ + static_cast<size_t>(i) * static_cast<size_t>(stride_);
  if (coverage >= 1.0f) {
    std::fill(row + lo, row + hi, colour);
    return;
  }
  BlendRun(row + lo, hi - lo, colour, static_cast<uint32_t>(coverage * 256.0f));
}

void Canvas::BlendIfClipped(int j, int i, uint32_t colour, float coverage) {
  if (j >= clip_x0_ && j < clip_x1_ && i >= clip_y0_ && i < clip_y1_)
    BlendAt(j, i, colour, coverage);
}

void Canvas::EdgeRows(int ia, int ib, float left, float right, uint32_t colour, float a) {
  const float first = std::floor(left), end = std::ceil(right);
  const int jf = static_cast<int>(first), jl = static_cast<int>(end) - 1;
  const float cf = (std::min(right, first + 1.0f) - left) * a;
  const float cl = (right - std::max(end - 1.0f, left)) * a;
  const bool f_in = jf >= clip_x0_ && jf < clip_x1_, l_in = jl >= clip_x0_ && jl < clip_x1_;
  for (int i = ia; i < ib; ++i) {
    if (i < clip_y0_ || i >= clip_y1_) continue;
    if (f_in) BlendAt(jf, i, colour, cf);
    if (l_in) BlendAt(jl, i, colour, cl);
    FillSpan(i, jf + 1, jl, colour, a);
  }
}

template <typename CoverageOf>
void Canvas::BoxRow(int i, int j0, int j1, float cx, float half_w, float dy, uint32_t colour,
                    CoverageOf coverage_of) {
  const float flat = dy < 0.0f ? dy : 0.0f;
  auto dx_at = [&](int j) { return std::fabs(static_cast<float>(j) + 0.5f - cx) - half_w; };
  int a = j0;
  for (; a < j1; ++a) {
    const float dx = dx_at(a);
    if (dx <= flat) break;
    BlendAt(a, i, colour, coverage_of(dx));
  }
  if (a == j1) return;
  int b = j1;
  for (; b - 1 > a; --b) {
    const float dx = dx_at(b - 1);
    if (dx <= flat) break;
    BlendAt(b - 1, i, colour, coverage_of(dx));
  }
  FillSpan(i, a, b, colour, coverage_of(dx_at(a)));
}

Canvas::ShapeNotice::ShapeNotice(Canvas& canvas, int kind, float left, float top, float right, float bottom)
    : canvas_(canvas), kind_(kind) {
  int* box = canvas.shape_box_;
  box[0] = box[2] = 0;
  if (!canvas.text_probe_ || canvas.pixels_ == nullptr) return;
  auto device = [](float v) { return static_cast<int>(std::clamp(v, -1.0e9f, 1.0e9f)); };
  const int x0 = std::max(canvas.clip_x0_, device(std::floor(left)));
  const int x1 = std::min(canvas.clip_x1_, device(std::ceil(right)));
  const int y0 = std::max(canvas.clip_y0_, device(std::floor(top)));
  const int y1 = std::min(canvas.clip_y1_, device(std::ceil(bottom)));
  if (x0 >= x1 || y0 >= y1) return;
  box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
  canvas.text_probe_->BeforeShape(canvas, kind, x0, y0, x1, y1);
}

Canvas::ShapeNotice::~ShapeNotice() {
  const int* box = canvas_.shape_box_;
  if (canvas_.text_probe_ && box[0] < box[2]) canvas_.text_probe_->AfterShape(canvas_, kind_, box[0], box[1], box[2], box[3]);
}

void Canvas::FillRect(uint32_t colour, float x, float y, float w, float h, float alpha) {
  if (!AllSane(x, y, w, h) || !Finite(alpha)) return;
  const float left = x * scale_ + offset_x_, top = y * scale_ + offset_y_;
  const float W = w * scale_, H = h * scale_;
  const float right = left + W, bottom = top + H;
  int i0, i1;
  if (!RowRange(std::floor(top), std::ceil(bottom), i0, i1)) return;
  const ShapeNotice notice(*this, TextProbe::kShapeFill, std::min(left, right), top, std::max(left, right) + 1.0f,
                           bottom);
  const float first = std::floor(left), end = std::ceil(right);
  for (int i = i0; i < i1; ++i) {
    const float cy = std::min(bottom, static_cast<float>(i + 1)) -
                     std::max(top, static_cast<float>(i));
    if (cy <= 0.0f) continue;
    if (end - first <= 1.0f) {
      BlendIfClipped(static_cast<int>(first), i, colour, W * alpha * cy);
    } else {
      EdgeRows(i, i + 1, left, right, colour, cy * alpha);
    }
  }
}

void Canvas::StrokeRect(uint32_t colour, float x, float y, float w, float h, float t,
                        float alpha) {
  FillRect(colour, x, y, w, t, alpha);
  FillRect(colour, x, y + h - t, w, t, alpha);
  FillRect(colour, x, y + t, t, h - 2.0f * t, alpha);
  FillRect(colour, x + w - t, y + t, t, h - 2.0f * t, alpha);
}

void Canvas::FillRoundRect(uint32_t colour, float x, float y, float w, float h, float radius,
                           float alpha) {
  if (!AllSane(x, y, w, h, radius) || !Finite(alpha)) return;
  const float left = x * scale_ + offset_x_, top = y * scale_ + offset_y_;
  const float W = w * scale_, H = h * scale_;
  const float right = left + W, bottom = top + H;
  const ShapeNotice notice(*this, TextProbe::kShapeFill, left - 1.0f, top - 1.0f, right + 1.0f, bottom + 1.0f);
  const float r = std::min(radius * scale_, std::min(W, H) * 0.5f);
  const float cx = left + W * 0.5f, cy = top + H * 0.5f;
  const float half_w = W * 0.5f - r, half_h = H * 0.5f - r;
  int i0, i1, j0, j1;
  if (!RowRange(std::floor(top), std::ceil(bottom), i0, i1)) return;
  if (!ColumnRange(std::floor(left), std::ceil(right), j0, j1)) return;
  auto is_straight = [&](int i) {
    const float py = static_cast<float>(i) + 0.5f;
    return top + 1.0f + r < py && py < bottom - 1.0f - r;
  };
  for (int i = i0; i < i1; ++i) {
    if (is_straight(i)) {
      int end = i + 1;
      while (end < i1 && is_straight(end)) ++end;
      EdgeRows(i, end, left, right, colour, alpha);
      i = end - 1;
      continue;
    }
    const float py = static_cast<float>(i) + 0.5f;
    const float dy = std::fabs(py - cy) - half_h;
    BoxRow(i, j0, j1, cx, half_w, dy, colour, [&](float dx) {
      return Clamp01(r + 0.5f - BoxDistance(dx, dy)) * alpha;
    });
  }
}

void Canvas::StrokeRoundRect(uint32_t colour, float x, float y, float w, float h, float radius,
                             float thickness, float alpha) {
  if (!AllSane(x, y, w, h, radius, thickness) || !Finite(alpha)) return;
  const float left = x * scale_ + offset_x_, top = y * scale_ + offset_y_;
  const float W = w * scale_, H = h * scale_;
  const float right = left + W, bottom = top + H;
  const ShapeNotice notice(*this, TextProbe::kShapeLine, left - 2.0f, top - 2.0f, right + 2.0f, bottom + 2.0f);
  const float t = std::max(thickness * scale_, 1.0f);
  const float r = std::min(std::min(W, H) * 0.5f, radius * scale_);
  const float cx = left + W * 0.5f, cy = top + H * 0.5f;
  const float half_w = W * 0.5f - r, half_h = H * 0.5f - r;
  const float half_t = t * 0.5f;
  const float straight = std::max(r, t);
  const float col_first = std::floor(left) - 1.0f, col_end = std::ceil(right) + 1.0f;
  int i0, i1;
  if (!RowRange(std::floor(top) - 1.0f, std::ceil(bottom) + 1.0f, i0, i1)) return;
  // On straight rows only the bands near the left and right edges can be hit.
  const float band1_end = std::min(std::ceil(left + t) + 1.0f, col_end);
  const float band2_first = std::max(std::ceil(left + t) + 1.0f, std::floor(right - t) - 1.0f);

  auto coverage = [&](float dx, float dy) {
    const float sd = BoxDistance(dx, dy) - r;
    return Clamp01(half_t + 0.5f - std::fabs(sd + half_t)) * alpha;
  };
  auto dy_at = [&](int i) { return std::fabs(static_cast<float>(i) + 0.5f - cy) - half_h; };
  // The straight rows [ia, ib), one band of columns at a time. Where a
  // column's dx exceeds every row's dy (< 0), the box distance is dx itself,
  // so the column has one coverage down the whole run (the rows' dy is
  // largest at the run's ends); other columns are computed pixel by pixel.
  auto straight_band = [&](int ia, int ib, float first, float end) {
    int j0, j1;
    if (!ColumnRange(first, end, j0, j1)) return;
    const float dy_most = std::max(dy_at(ia), dy_at(ib - 1));
    for (int j = j0; j < j1; ++j) {
      const float dx = std::fabs(static_cast<float>(j) + 0.5f - cx) - half_w;
      if (dy_most < 0.0f && dx > dy_most) {
        const float c = coverage(dx, dy_most);
        if (!(c > 0.0f)) continue;
        for (int i = ia; i < ib; ++i) BlendAt(j, i, colour, c);
      } else {
        for (int i = ia; i < ib; ++i) BlendAt(j, i, colour, coverage(dx, dy_at(i)));
      }
    }
  };
  auto is_straight = [&](int i) {
    const float py = static_cast<float>(i) + 0.5f;
    return py > top + 1.0f + straight && py < bottom - 1.0f - straight;
  };
  for (int i = i0; i < i1; ++i) {
    if (is_straight(i)) {
      int end = i + 1;
      while (end < i1 && is_straight(end)) ++end;
      straight_band(i, end, col_first, band1_end);
      straight_band(i, end, band2_first, col_end);
      i = end - 1;
      continue;
    }
    const float dy = dy_at(i);
    int j0, j1;
    if (ColumnRange(col_first, col_end, j0, j1))
      BoxRow(i, j0, j1, cx, half_w, dy, colour, [&](float dx) { return coverage(dx, dy); });
  }
}

void Canvas::Line(uint32_t colour, float x0, float y0, float x1, float y1, float thickness,
                  float alpha) {
  if (!AllSane(x0, y0, x1, y1, thickness) || !Finite(alpha)) return;
  const float hw = std::max(thickness * scale_, 0.8f) * 0.5f;
  const float ax = x0 * scale_ + offset_x_, ay = y0 * scale_ + offset_y_;
  const float bx = x1 * scale_ + offset_x_, by = y1 * scale_ + offset_y_;
  const float dx = bx - ax, dy = by - ay;
  const float l2 = dx * dx + dy * dy;
  const float inv = l2 > 1e-6f ? 1.0f / l2 : 0.0f;
  int i0, i1;
  if (!RowRange(std::floor(std::min(ay, by) - 1.0f - hw), std::ceil(std::max(ay, by) + hw + 1.0f),
                i0, i1))
    return;
  const float col_first = std::floor(std::min(ax, bx) - 1.0f - hw);
  const float col_end = std::ceil(std::max(ax, bx) + hw + 1.0f);
  const ShapeNotice notice(*this, TextProbe::kShapeLine, col_first, std::floor(std::min(ay, by) - 1.0f - hw), col_end,
                           std::ceil(std::max(ay, by) + hw + 1.0f));
  // Only pixels within hw + 0.5 of the segment are covered; per row their
  // nearest points lie on the part of the segment within reach of the row,
  // so their centres lie less than hw + 0.5 beyond that part's x extent
  // [xa, xb]: columns j with xa - hw - 1 < j < xb + hw (0.01 covers the
  // rounding of these bounds many times over).
  const float reach = hw + 1.0f;
  const float inv_dy = std::fabs(dy) > 1e-6f ? 1.0f / dy : 0.0f;
  for (int i = i0; i < i1; ++i) {
    const float py = static_cast<float>(i) + 0.5f;
    float xa, xb;
    if (std::fabs(dy) > 1e-6f) {
      float ua = (py - reach - ay) * inv_dy, ub = (py + reach - ay) * inv_dy;
      if (ua > ub) std::swap(ua, ub);
      ua = std::max(ua, 0.0f);
      ub = std::min(ub, 1.0f);
      if (ua > ub) continue;
      xa = ax + ua * dx;
      xb = ax + ub * dx;
      if (xa > xb) std::swap(xa, xb);
    } else {
      if (std::fabs(py - ay) > reach) continue;
      xa = std::min(ax, bx);
      xb = std::max(ax, bx);
    }
    int j0, j1;
    if (!ColumnRange(std::max(col_first, std::floor(xa - hw - 1.01f) + 1.0f),
                     std::min(col_end, std::ceil(xb + hw + 0.01f)), j0, j1))
      continue;
    if (dx == 0.0f) {
      // A vertical line: (px - ax) * dx and u * dx are zeros, so u and qy
      // are the row's and qx is px - ax, the same values as below. Where qy
      // is zero the distance is |qx| (the root of a square is exact).
      const float u = Clamp01(((static_cast<float>(j0) + 0.5f - ax) * dx + (py - ay) * dy) * inv);
      const float qy = py - (ay + u * dy);
      if (qy == 0.0f) {
        for (int j = j0; j < j1; ++j)
          BlendAt(j, i, colour, Clamp01(hw - std::fabs(static_cast<float>(j) + 0.5f - ax) + 0.5f) * alpha);
        continue;
      }
      for (int j = j0; j < j1; ++j) {
        const float qx = static_cast<float>(j) + 0.5f - ax;
        const float dist = std::sqrt(qx * qx + qy * qy);
        BlendAt(j, i, colour, Clamp01(hw - dist + 0.5f) * alpha);
      }
      continue;
    }
    for (int j = j0; j < j1; ++j) {
      const float px = static_cast<float>(j) + 0.5f;
      const float u = Clamp01(((px - ax) * dx + (py - ay) * dy) * inv);
      const float qx = px - (ax + u * dx), qy = py - (ay + u * dy);
      const float dist = std::sqrt(qx * qx + qy * qy);
      BlendAt(j, i, colour, Clamp01(hw - dist + 0.5f) * alpha);
    }
  }
}

void Canvas::Polyline(const float* xy, int count, uint32_t colour, float thickness,
                      float alpha) {
  if (xy == nullptr || count < 2) return;
  for (int k = 0; k + 1 < count; ++k) {
    Line(colour, xy[2 * k], xy[2 * k + 1], xy[2 * k + 2], xy[2 * k + 3], thickness, alpha);
  }
}

void Canvas::Circle(uint32_t colour, float cx, float cy, float r, float thickness, float alpha) {
  Arc(colour, cx, cy, r, 0.0f, kTwoPi, thickness, alpha);
}

void Canvas::Arc(uint32_t colour, float cx, float cy, float r, float angle0, float angle1,
                 float thickness, float alpha) {
  if (!AllSane(cx, cy, r, angle0, angle1, thickness) || !Finite(alpha)) return;
  const float hw = std::max(thickness * scale_, 0.8f) * 0.5f;
  const float R = r * scale_;
  const float ccx = cx * scale_ + offset_x_, ccy = cy * scale_ + offset_y_;
  const float reach = std::fabs(R) + hw + 2.0f;
  const ShapeNotice notice(*this, TextProbe::kShapeLine, ccx - reach, ccy - reach, ccx + reach, ccy + reach);
  const float lo = std::min(angle0, angle1), hi = std::max(angle0, angle1);
  const bool partial = hi - lo < 6.2830853f;
  const float cos_lo = std::cos(lo), sin_lo = std::sin(lo);
  const float cos_hi = std::cos(hi), sin_hi = std::sin(hi);
  const float e0x = ccx + R * sin_lo, e0y = ccy - R * cos_lo;
  const float e1x = ccx + R * sin_hi, e1y = ccy - R * cos_hi;
  int i0, i1;
  if (!RowRange(std::floor(ccy - 1.0f - (hw + R)), std::ceil(ccy + hw + 1.0f + R), i0, i1)) return;
  const float col_first = std::floor(ccx - 1.0f - (hw + R));
  const float col_end = std::ceil(ccx + hw + 1.0f + R);
  // Pixels farther than hw + 0.5 from the ring are not covered, nor by a
  // round cap (an end point lies on the ring, so no pixel is nearer to it
  // than to the ring); they are skipped with a margin for rounding. Per row
  // the rest lie between an outer and an inner chord (radii with a margin).
  // A negative radius puts the end points on the other side of the centre,
  // where that does not hold: it keeps the wider margins.
  const float skip = R >= 0.0f ? hw + 0.51f : hw + 1.0f;
  const float margin = R >= 0.0f ? 0.6f : 1.5f;
  const float outer = R + hw + margin, inner = R - hw - margin;
  if (!(outer > 0.0f)) return;
  // The angle of a pixel, brought into range as the arc needs it: past the
  // arc's end when it exceeds hi.
  auto past_end = [&](float ddx, float ddy) {
    float theta = std::atan2(ddx, -ddy);
    if (theta < lo) theta += std::ceil((lo - theta) * 0.15915494f) * kTwoPi;
    return theta > hi;
  };
  // Most pixels lie clearly inside the arc's sweep or clearly outside it,
  // which the sines of their angle from the two end rays tell without an
  // arctangent: with phi the pixel's angle past lo and S = hi - lo, sin(phi)
  // and sin(S - phi) are both positive inside a sweep up to a half turn, and
  // one is negative outside; beyond a half turn the roles swap. Pixels whose
  // sines lie within 1e-3 (about a milliradian, far above the rounding of
  // the angle above) of zero are told by the angle itself. The wrap above
  // keeps angles in [lo, lo + 2 pi) only when lo is at least -pi, and small
  // angles keep that rounding small.
  const bool by_sines = partial && lo > -3.1f && lo < 64.0f && hi < 64.0f;
  const bool wide = hi - lo > 3.14159265f;
  // 1: past the end, 0: inside the sweep, -1: not clear.
  auto side_by_sines = [&](float ddx, float ddy, float dist) {
    const float X = ddx, Y = -ddy, e = 1e-3f * dist;
    const float a = X * cos_lo - Y * sin_lo;  // dist * sin(phi)
    const float b = Y * sin_hi - X * cos_hi;  // dist * sin(S - phi)
    if (!wide) {
      if (a > e && b > e) return 0;
      if (a < -e || b < -e) return 1;
    } else {
      if (a > e || b > e) return 0;
      if (a < -e && b < -e) return 1;
    }
    return -1;
  };

  auto span = [&](int i, float py, float first, float end) {
    int j0, j1;
    if (!ColumnRange(std::max(first, col_first), std::min(end, col_end), j0, j1)) return;
    const float ddy = py - ccy;
    for (int j = j0; j < j1; ++j) {
      const float px = static_cast<float>(j) + 0.5f;
      const float ddx = px - ccx;
      const float dist = std::sqrt(ddx * ddx + ddy * ddy);
      float p = std::fabs(dist - R);
      if (p > skip) continue;
      if (partial) {
        const int side = by_sines ? side_by_sines(ddx, ddy, dist) : -1;
        if (side == 1 || (side < 0 && past_end(ddx, ddy))) {
          const float ax = px - e0x, ay = py - e0y, bx = px - e1x, by = py - e1y;
          p = std::sqrt(std::min(ax * ax + ay * ay, bx * bx + by * by));
        }
      }
      BlendAt(j, i, colour, Clamp01(hw - p + 0.5f) * alpha);
    }
  };
  for (int i = i0; i < i1; ++i) {
    const float py = static_cast<float>(i) + 0.5f;
    const float ddy = std::fabs(py - ccy);
    if (ddy >= outer) continue;
    const float xo = std::sqrt(outer * outer - ddy * ddy);
    if (inner > 0.0f && ddy < inner) {
      const float xi = std::sqrt(inner * inner - ddy * ddy);
      const float left_end = std::ceil(ccx - xi) + 1.0f;
      const float right_first = std::floor(ccx + xi) - 1.0f;
      if (left_end < right_first) {
        span(i, py, std::floor(ccx - xo) - 1.0f, left_end);
        span(i, py, right_first, std::ceil(ccx + xo) + 1.0f);
        continue;
      }
    }
    span(i, py, std::floor(ccx - xo) - 1.0f, std::ceil(ccx + xo) + 1.0f);
  }
}

void Canvas::FillCircle(uint32_t colour, float cx, float cy, float r, float alpha) {
  if (!AllSane(cx, cy, r) || !Finite(alpha)) return;
  const float R = r * scale_;
  const float ccx = cx * scale_ + offset_x_, ccy = cy * scale_ + offset_y_;
  const float reach = std::fabs(R) + 2.0f;
  const ShapeNotice notice(*this, TextProbe::kShapeFill, ccx - reach, ccy - reach, ccx + reach, ccy + reach);
  int i0, i1;
  if (!RowRange(std::floor(ccy - R - 1.0f), std::ceil(ccy + R + 1.0f), i0, i1)) return;
  const float col_first = std::floor(ccx - R - 1.0f), col_end = std::ceil(ccx + R + 1.0f);
  // Covered pixels lie within R + 0.5 of the centre: per row, one chord.
  const float outer = R + 1.5f;
  if (!(outer > 0.0f)) return;
  for (int i = i0; i < i1; ++i) {
    const float py = static_cast<float>(i) + 0.5f;
    const float ddy = py - ccy;
    if (std::fabs(ddy) >= outer) continue;
    const float xo = std::sqrt(outer * outer - ddy * ddy);
    int j0, j1;
    if (!ColumnRange(std::max(col_first, std::floor(ccx - xo) - 1.0f),
                     std::min(col_end, std::ceil(ccx + xo) + 1.0f), j0, j1))
      continue;
    for (int j = j0; j < j1; ++j) {
      const float ddx = static_cast<float>(j) + 0.5f - ccx;
      BlendAt(j, i, colour, Clamp01(R - std::sqrt(ddx * ddx + ddy * ddy) + 0.5f) * alpha);
    }
  }
}

void Canvas::BlitMask(const uint8_t* data, int width, int height, uint32_t colour, float x,
                      float y, float w, float h) {
  if (data == nullptr || width < 1 || height < 1 || !AllSane(x, y, w, h)) return;
  const float left = x * scale_ + offset_x_, top = y * scale_ + offset_y_;
  const float W = w * scale_, H = h * scale_;
  if (!(W > 0.0f) || !(H > 0.0f)) return;
  const ShapeNotice notice(*this, TextProbe::kShapeFill, left - 1.0f, top - 1.0f, left + W + 1.0f, top + H + 1.0f);
  int i0, i1, j0, j1;
  if (!RowRange(std::floor(top), std::ceil(top + H), i0, i1)) return;
  if (!ColumnRange(std::floor(left), std::ceil(left + W), j0, j1)) return;
  const uint32_t cr = (colour >> 16) & 0xFFu, cg = (colour >> 8) & 0xFFu, cb = colour & 0xFFu;
  const float max_row = static_cast<float>(height - 1), max_col = static_cast<float>(width - 1);
  // Every row reads the same source columns and turns each byte into the
  // same tinted colour: both worked out once per call.
  uint32_t tint[256];
  for (uint32_t v = 0; v < 256; ++v)
    tint[v] = 0xFF000000u | ((cr * v / 255u) << 16) | ((cg * v / 255u) << 8) | (cb * v / 255u);
  blit_columns_.resize(static_cast<size_t>(j1 - j0));  // grows to the widest blit, then stays
  for (int j = j0; j < j1; ++j) {
    const float sx = std::clamp(
        (static_cast<float>(j) + 0.5f - left) * static_cast<float>(width) / W, 0.0f, max_col);
    blit_columns_[static_cast<size_t>(j - j0)] = static_cast<uint32_t>(sx);
  }
  const uint32_t* columns = blit_columns_.data();
  for (int i = i0; i < i1; ++i) {
    const float sy = std::clamp((static_cast<float>(i) + 0.5f - top) * static_cast<float>(height) / H,
                                0.0f, max_row);
    const uint8_t* src = data + static_cast<size_t>(sy) * static_cast<size_t>(width);
    uint32_t* row = pixels_ + static_cast<size_t>(i) * static_cast<size_t>(stride_) + j0;
    for (int j = 0; j < j1 - j0; ++j) row[j] = tint[src[columns[j]]];
  }
}

void Canvas::PushClip(float x, float y, float w, float h) {
  clip_stack_.insert(clip_stack_.end(), {clip_x0_, clip_y0_, clip_x1_, clip_y1_});
  if (!AllSane(x, y, w, h)) {
    // Nothing drawable until the matching pop.
    clip_x1_ = clip_x0_;
    clip_y1_ = clip_y0_;
    return;
  }
  const float x0 = std::floor(x * scale_ + offset_x_), y0 = std::floor(y * scale_ + offset_y_);
  const float x1 = std::ceil((x + w) * scale_ + offset_x_);
  const float y1 = std::ceil((y + h) * scale_ + offset_y_);
  // Intersected in float so that no far-off edge is ever converted; the
  // result stays inside the previous clip, hence inside the target.
  if (x0 > static_cast<float>(clip_x0_)) clip_x0_ = static_cast<int>(std::min(x0, static_cast<float>(clip_x1_)));
  if (y0 > static_cast<float>(clip_y0_)) clip_y0_ = static_cast<int>(std::min(y0, static_cast<float>(clip_y1_)));
  if (x1 < static_cast<float>(clip_x1_)) clip_x1_ = static_cast<int>(std::max(x1, static_cast<float>(clip_x0_)));
  if (y1 < static_cast<float>(clip_y1_)) clip_y1_ = static_cast<int>(std::max(y1, static_cast<float>(clip_y0_)));
}

void Canvas::PopClip() {
  if (clip_stack_.size() < 4) return;
  const size_t n = clip_stack_.size();
  clip_x0_ = clip_stack_[n - 4];
  clip_y0_ = clip_stack_[n - 3];
  clip_x1_ = clip_stack_[n - 2];
  clip_y1_ = clip_stack_[n - 1];
  clip_stack_.resize(n - 4);
}

Font& Canvas::GetFont(int index) { return fonts_[std::clamp(index, 0, 2)]; }

}  // namespace fent
