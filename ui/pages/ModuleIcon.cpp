/*
 * Draws a track's icon. A voice module first gets the chance to draw its own through DrawIcon;
 * otherwise, and always for the mixer and effects tracks, ModuleIconKind turns the track and
 * module id into a pictogram kind, and DrawPictogram draws that kind. An IconPen carries the
 * canvas, colour, centre, size and line thickness to every figure. All geometry is given in
 * fractions of size around the centre, so one figure serves any icon size. Several figures move
 * with the time argument, so equal times give equal pictures.
 */
#include "ui/pages/ModuleIcon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/module/Engine.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasPainter.h"

namespace fent {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.28318531f;
constexpr int kWavePoints = 48;

constexpr int kKindMixer = 10;
constexpr int kKindFx = 11;
constexpr int kKindBrelvane = 12;

// Bundles what every pictogram needs; t is the line thickness, which DrawModuleIcon derives from
// the size.
struct IconPen {
  Canvas& canvas;
  uint32_t colour;
  float cx, cy, s, t;

  // A wave across the icon: y0 + a * sin(phase + i * k) over 48 points.
  void Wave(float y0, float a, float k, float phase) const {
    // Points run from cx - 0.425 s at i = 0 to cx + 0.425 s at i = 47, and k is the phase step per
    // point, so k = kTwoPi / 47 draws exactly one cycle across the icon.
    float xy[2 * kWavePoints];
    for (int i = 0; i < kWavePoints; ++i) {
      xy[2 * i] = cx + 0.5f * s * (-0.85f + 1.7f * static_cast<float>(i) / 47.0f);
      xy[2 * i + 1] = y0 + a * std::sin(phase + static_cast<float>(i) * k);
    }
    canvas.Polyline(xy, kWavePoints, colour, t, 1.0f);
  }
  void Line(float x0, float y0, float x1, float y1, float thickness, float alpha = 1.0f) const {
    canvas.Line(colour, x0, y0, x1, y1, thickness, alpha);
  }
};

// Fractional part, also right for negatives: Frac(-0.25) is 0.75, not -0.25.
float Frac(float x) { return x - std::floor(x); }

// Kinds without a case of their own, such as 0 or 9, fall to the default pair of waves.
void DrawPictogram(const IconPen& p, int kind, float time) {
  Canvas& c = p.canvas;
  const float cx = p.cx, cy = p.cy, s = p.s, t = p.t;
  const uint32_t col = p.colour;
  switch (kind) {
    case 1:
      for (int j = 0; j < 3; ++j) {
        // Three one-cycle waves a third of a turn (2.0944 rad) apart, all drifting at 0.8 rad per
        // second.
        p.Wave(cy, 0.2f * s, kTwoPi / 47.0f, 0.8f * time + 2.0944f * static_cast<float>(j));
      }
      break;
    case 2:
      for (float r : {0.14f, 0.28f, 0.42f}) c.Circle(col, cx, cy, r * s, t, 1.0f);
      c.FillCircle(col, cx, cy, 1.5f * t, 1.0f);
      break;
    case 3: {
      c.Circle(col, cx - 0.15f * s, cy + 0.1f * s, 0.19f * s, t, 1.0f);
      c.StrokeRect(col, cx, cy - 0.025f * s, 0.325f * s, 0.325f * s, t, 1.0f);
      const float ax = cx - 0.05f * s, ay = cy - 0.375f * s;
      const float bx = cx + 0.225f * s, by = cy + 0.025f * s;
      const float dx = cx - 0.325f * s, dy = cy + 0.025f * s;
      p.Line(ax, ay, bx, by, t);
      p.Line(bx, by, dx, dy, t);
      p.Line(dx, dy, ax, ay, t);
      break;
    }
    case 4:
      // One and a half cycles across the icon (3 pi over 47 steps), moving with time, under a
      // static arc.
      p.Wave(cy + 0.175f * s, 0.11f * s, 3.0f * kPi / 47.0f, time);
      c.Arc(col, cx + 0.175f * s, cy - 0.175f * s, 0.15f * s, 3.4f, 9.2f, t, 1.0f);
      break;
    case 5:
      for (int j = 0; j < 4; ++j) {
        const float f = static_cast<float>(j);
        // Four stacked waves from -0.3 s to +0.3 s, their amplitude growing with the row from 0.03
        // s to 0.12 s, each 0.7 rad behind the one above.
        p.Wave(cy + (-0.3f + 0.2f * f) * s, 0.03f * (f + 1.0f) * s, kTwoPi / 47.0f,
               time + 0.7f * f);
      }
      break;
    case 6: {
      const float xy[12] = {cx - 0.45f * s,  cy + 0.25f * s, cx - 0.225f * s, cy - 0.1f * s,
                            cx - 0.075f * s, cy + 0.1f * s,  cx + 0.125f * s, cy - 0.35f * s,
                            cx + 0.275f * s, cy - 0.025f * s, cx + 0.45f * s, cy + 0.25f * s};
      c.Polyline(xy, 6, col, t, 1.0f);
      p.Line(cx - 0.45f * s, cy + 0.25f * s, cx + 0.45f * s, cy + 0.25f * s, t);
      break;
    }
    case 7: {
      const float xy[16] = {cx - 0.425f * s, cy + 0.3f * s,   cx - 0.2f * s,   cy + 0.3f * s,
                            cx - 0.2f * s,   cy + 0.075f * s, cx + 0.025f * s, cy + 0.075f * s,
                            cx + 0.025f * s, cy - 0.15f * s,  cx + 0.25f * s,  cy - 0.15f * s,
                            cx + 0.25f * s,  cy - 0.35f * s,  cx + 0.425f * s, cy - 0.35f * s};
      c.Polyline(xy, 8, col, t, 1.0f);
      break;
    }
    case 8:
      // The 24 bar heights do not move with time; they taper towards the edges by 1 - |i - 11.5| /
      // 14, so bar 0 keeps 0.18 of its height and the middle bars about 0.96. Only the frame
      // slides, 0.1 s either way.
      for (int i = 0; i < 24; ++i) {
        const float fi = static_cast<float>(i);
        const float x = cx - 0.4f * s + fi * 0.8f * s / 23.0f;
        const float h = 0.275f * s * std::fabs(std::sin(8.0f + 0.9f * fi)) *
                        (1.0f - std::fabs(fi - 11.5f) / 14.0f);
        p.Line(x, cy - h, x, cy + h, 0.7f * t);
      }
      c.StrokeRect(col, cx - 0.175f * s + 0.1f * s * std::sin(0.7f * time), cy - 0.4f * s,
                   0.35f * s, 0.8f * s, 0.8f * t, 0.8f);
      break;
    case kKindMixer: {
      // Three faders whose handles ride sines at different phases, so they never move in step.
      const float phases[3] = {0.0f, 1.7f, 3.4f};
      for (int j = 0; j < 3; ++j) {
        const float x = cx + (-0.25f + 0.25f * static_cast<float>(j)) * s;
        p.Line(x, cy - 0.375f * s, x, cy + 0.375f * s, 0.8f * t);
        c.FillRoundRect(col, x - 0.08f * s,
                        cy - 0.045f * s + 0.175f * s * std::sin(1.3f * time + phases[j]), 0.16f * s,
                        0.09f * s, 2.0f, 1.0f);
      }
      break;
    }
    case kKindFx:
      c.Arc(col, cx - 0.175f * s, cy + 0.025f * s, 0.16f * s, 3.6f, 6.6f, t, 1.0f);
      c.Arc(col, cx + 0.025f * s, cy - 0.075f * s, 0.21f * s, 4.8f, 7.9f, t, 1.0f);
      c.Arc(col, cx + 0.225f * s, cy + 0.05f * s, 0.15f * s, 6.0f, 9.0f, t, 1.0f);
      p.Line(cx - 0.33f * s, cy + 0.15f * s, cx + 0.37f * s, cy + 0.15f * s, t);
      for (int j = 0; j < 5; ++j) {
        // Each dot falls 0.2 s and fades as f runs from 0 to 1, once every 2.5 seconds; the 0.21
        // offsets stagger the five dots.
        const float f = Frac(0.4f * time + 0.21f * static_cast<float>(j));
        c.FillCircle(col, cx + (-0.3f + 0.15f * static_cast<float>(j)) * s,
                     cy + 0.225f * s + 0.2f * s * f, 0.9f * t, 1.0f - f);
      }
      break;
    case kKindBrelvane: {
      float xy[2 * kWavePoints];
      for (int i = 0; i < kWavePoints; ++i) {
        // u swings about -0.7..2.7; folding it modulo 4 gives a triangle 1 - |m - 2| in -1..1: u =
        // 2 is the peak 1, u = 0 the trough -1. fmod keeps the sign of u, hence the correction for
        // negatives.
        const float u = 1.0f + 1.7f * std::sin(0.6f * time + static_cast<float>(i) * kTwoPi / 47.0f);
        float m = std::fmod(u, 4.0f);
        if (m < 0.0f) m += 4.0f;
        const float tri = 1.0f - std::fabs(m - 2.0f);
        xy[2 * i] = cx - 0.425f * s + static_cast<float>(i) * 0.85f * s / 47.0f;
        xy[2 * i + 1] = cy + 0.075f * s - 0.225f * s * tri;
      }
      c.Polyline(xy, kWavePoints, col, t, 1.0f);
      c.Circle(col, cx + 0.275f * s, cy - 0.3f * s, 0.1f * s, 0.8f * t, 1.0f);
      // The dot circles the small ring once every pi seconds.
      c.FillCircle(col, cx + 0.275f * s + 0.1f * s * std::cos(2.0f * time),
                   cy - 0.3f * s + 0.1f * s * std::sin(2.0f * time), t, 1.0f);
      break;
    }
    default:
      // Two waves half a turn apart make a mirrored pair that does not move.
      p.Wave(cy, 0.225f * s, kTwoPi / 47.0f, 0.0f);
      p.Wave(cy, 0.225f * s, kTwoPi / 47.0f, kPi);
      c.FillCircle(col, cx, cy, 1.4f * t, 1.0f);
      break;
  }
}

}  // namespace

// Tracks 10 and above never look at the id. Otherwise the id must match exactly (strcmp is
// case-sensitive), and its place in the list plus one is the kind: "tides" gives 4. A null or
// unlisted id gives 0.
int ModuleIconKind(int track, const char* module_id) {
  if (track == 10) return kKindMixer;
  if (track > 10) return kKindFx;
  if (module_id == nullptr) return 0;
  static const char* const kIds[] = {"braids", "rings", "elements", "tides",
                                     "warps",  "peaks", "stages",   "sampler"};
  for (int i = 0; i < 8; ++i) {
    if (std::strcmp(module_id, kIds[i]) == 0) return i + 1;
  }
  if (std::strcmp(module_id, "brelvane") == 0) return kKindBrelvane;
  return 0;
}

void DrawModuleIcon(Canvas& canvas, Engine* module, int track, uint32_t colour, float cx, float cy,
                    float size, float time) {
  const char* id = nullptr;
  // Only tracks up to 9 consult the module; if it draws its own icon nothing more is drawn, else
  // its id picks the pictogram. Without a module the id stays null and kind 0 is drawn.
  if (track <= 9) {
    if (module) {
      CanvasPainter painter(&canvas, time);
      if (module->DrawIcon(painter, colour, cx, cy, size)) return;
      id = module->Identity().id;
    }
  }
  // Thickness scales with size but never drops below 1.2: size 44 gives 2, any size up to about 26
  // gives 1.2.
  const IconPen pen{canvas, colour, cx, cy, size, std::max(size / 22.0f, 1.2f)};
  DrawPictogram(pen, ModuleIconKind(track, id), time);
}

}  // namespace fent
