// The FX page: the effect slots A, B and C side by side, each with its
// effect's name and send, a small live picture of what the effect does with
// its knobs, the knobs themselves and the slot's return level. The chooser
// opens the effect picker; knobs and the return are worked by the generic
// click and adjust handlers.
//
// Main thread. Knob values and return levels are written whole by the
// interface; the meters are atomics of the effects rack; an effect object is
// replaced only by the interface thread, so asking it IsFrozen is safe here.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/fx/DelayTimeBeats.h"
#include "core/fx/FxRegistry.h"
#include "core/project/SharedValue.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/pages/FxPictures.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

constexpr uint32_t kSlotColours[3] = {0xFFFF7AD9u, 0xFF7CC4FFu, 0xFF9CFF57u};
// Each slot's panel starts at l + 8 with l = 210 × slot and is 204 wide, so neighbouring panels
// leave a 6-pixel gap (slot 0 ends at 212, slot 1 starts at 218).
constexpr float kSlotSpacing = 210.0f;
constexpr int kCurvePoints = 40;
// The 40 curve points span x0..x1, 176 pixels, in 39 equal steps.
constexpr float kCurveStep = 4.5128207f;  // 176 pixels over 39 steps
// Over the 39 steps this adds up to 12: twelve radians of the ensemble's sines, and g to the 12th
// power at the reverb curve's end.
constexpr float kCurvePhaseStep = 0.30769232f;

// NaN or infinite values read as 0 and anything else is held to 0..1, so a bad stored value still
// draws inside the picture.
float Unit(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

}  // namespace

// For example, 0.25 beat gives 7 pixels, 0.1 beat is raised to 6, and 4 beats (112) is held to 60.
float DelayEchoSpacing(float beats) { return std::clamp(28.0f * beats, 6.0f, 60.0f); }

// p0 of 0 gives -24, 0.5 gives 0 and 1 gives +24 semitones.
float ShiftSemitones(float p0) { return 48.0f * p0 - 24.0f; }

// For example, p3 = 0 gives a decay of 0.2: f is 0.2 for step 0, then 0.04, which stops the loop,
// so 1 step is drawn. With p3 = 1 the decay is 0.95 and all 5 steps are drawn.
int ShiftSteps(float p0, float p3, float ys[5], float alphas[5]) {
  const float s = ShiftSemitones(p0);
  const float decay = 0.2f + 0.75f * p3;
  float f = decay, y = 114.0f;
  int n = 0;
  for (; n < 5 && f > 0.05f; ++n) {
    // A positive shift moves each step up the screen (smaller y). The clamp keeps steps inside the
    // picture box, which spans y 76..152.
    y = std::clamp(y - 0.9f * s, 82.0f, 146.0f);
    ys[n] = y;
    alphas[n] = 0.3f + 0.7f * f;
    f *= decay;
  }
  return n;
}

// %+ always prints a sign, for example "+12 ST" for p0 = 0.75. The 16 bytes hold the widest text,
// "+24 ST".
std::string ShiftTag(float p0) {
  char text[16];
  std::snprintf(text, sizeof text, "%+.0f ST", static_cast<double>(ShiftSemitones(p0)));
  return text;
}

// Per slot, in this order: the chooser, the effect's knobs (none for an empty slot), then the
// return cell. DrawFxPage finds knobs and returns by type, index and param.
void App::LayoutFxPage() {
  for (int i = 0; i < kFxSlotCount; ++i) {
    const float l = kSlotSpacing * static_cast<float>(i);
    controls.push_back(MakeControl(12 + l, 36, 196, 34, kCtlFxChooser, i, 0));
    const int row = FxIndexOfSlot(project->fx, i);
    const int knobs = row >= 0 ? std::min(FxRegistry()[row].param_count, kFxParamSlots) : 0;
    for (int j = 0; j < knobs; ++j) {
      // Knobs sit in rows of three: j = 4 lands in column 1, row 1, at x = l + 79, y = 220.
      controls.push_back(MakeControl(14 + l + 65.0f * static_cast<float>(j % 3), 160.0f + 60.0f * static_cast<float>(j / 3),
                                     62, 56, kCtlFxKnob, i, j));
    }
    // The return is a mixer cell on kTrackMixer with the slot as its param, so the generic mixer
    // handlers adjust project->returns[i].
    controls.push_back(MakeControl(14 + l, 402, 192, 40, kCtlMixerCell, kTrackMixer, i));
  }
}

// Any id that is not delay, ensemble, clouds or reverb falls to the last branch, the pitch-shift
// picture.
void App::DrawFxPicture(Canvas& canvas, int slot, float l, uint32_t colour) {
  const int row = FxIndexOfSlot(project->fx, slot);
  if (row < 0) return;
  const FxDescriptor& fx = FxRegistry()[row];
  const std::string id = SafeText(fx.id);
  const float* values = project->fx[slot].params;
  const float p0 = Unit(SharedLoad(values[0]));
  const float p1 = Unit(SharedLoad(values[1]));
  const float p3 = Unit(SharedLoad(values[3]));
  float meter = engine->fx_rack.meter[slot].load(std::memory_order_relaxed);
  if (!std::isfinite(meter)) meter = 0.0f;
  // The meter is doubled, so a meter of 0.5 or above already draws at full strength.
  const float h = std::clamp(2.0f * meter, 0.0f, 1.0f);
  const float t = running_time;
  const float x0 = l + 22, x1 = l + 198;
  std::string tag;

  if (id == "delay") {
    const float beats = DelayTimeBeats(p0);
    const float a = 0.4f + 0.6f * std::min(1.5f * h, 1.0f);
    float x = x0, f = 1.0f;
    // With p1 = 0 each echo keeps a quarter of the last: heights 1, 0.25 and 0.0625 are drawn,
    // then 0.0156 ends the loop.
    while (f > 0.04f) {
      canvas.Line(colour, x, 146, x, 146 - 60 * f, 2, a);
      x += DelayEchoSpacing(beats);
      // Written as !(x < x1) so that a NaN x also ends the loop.
      if (!(x < x1)) break;
      f *= 0.25f + 0.7f * p1;
    }
    if (fx.params) tag = ParamValueText(fx.params[0], p0);
  } else if (id == "ensemble") {
    // The height runs from 6 to 28 pixels with p1 and is scaled by 0.6..1 with the meter.
    const float amplitude = (6 + 22 * p1) * (0.6f + 0.4f * h);
    const float phases[3] = {0.7f * t, 1.6f * t + 2.1f, 2.5f * t + 4.2f};
    const float alphas[3] = {0.45f, 0.65f, 0.85f};
    for (int c = 0; c < 3; ++c) {
      float xy[2 * kCurvePoints];
      for (int k = 0; k < kCurvePoints; ++k) {
        xy[2 * k] = x0 + kCurveStep * static_cast<float>(k);
        xy[2 * k + 1] = 114 + amplitude * std::sin(kCurvePhaseStep * static_cast<float>(k) + phases[c]);
      }
      canvas.Polyline(xy, kCurvePoints, colour, 1.2f, alphas[c]);
    }
  } else if (id == "clouds") {
    const int grains = static_cast<int>(30.0f * p3);
    // The seed changes each time (10 p3 + 2) × t crosses a whole number, so the grains jump to new
    // places at that rate and hold still in between.
    const uint32_t seed = static_cast<uint32_t>(static_cast<int64_t>((10.0f * p3 + 2.0f) * t)) * 2654435761u;
    // Draws grains + 6 lines, since n runs from 0 to grains + 5.
    for (int n = 0; n <= grains + 5; ++n) {
      const uint32_t mixed = seed ^ (40503u * static_cast<uint32_t>(n));
      const uint32_t q = (mixed ^ (mixed >> 13)) * 1540483477u;
      // p0 shifts every grain right by up to 90 pixels, and fmod wraps the result back into the
      // first 160 pixels.
      const float x = x0 + std::fmod(90.0f * p0 + static_cast<float>((q ^ (q >> 15)) % 170u), 160.0f);
      const float y = 84.0f + static_cast<float>(((q >> 9) ^ (q >> 24)) % 60u);
      canvas.Line(colour, x, y, x + 4 + 20 * p1, y, 2, 0.25f + 0.6f * h);
    }
    Effect* effect = engine->fx_rack.effect[slot];
    if (effect && effect->IsFrozen()) tag = "FROZEN";
  } else if (id == "reverb") {
    // g runs from 0.35 to 0.98, so a larger p0 makes the curve fall back toward 146 more slowly.
    const float g = 0.35f + 0.63f * p0;
    float xy[2 * kCurvePoints];
    for (int k = 0; k < kCurvePoints; ++k) {
      xy[2 * k] = x0 + kCurveStep * static_cast<float>(k);
      xy[2 * k + 1] = 146 - 62 * std::pow(g, kCurvePhaseStep * static_cast<float>(k));
    }
    canvas.Polyline(xy, kCurvePoints, colour, 1.8f, 1.0f);
  } else {
    canvas.Line(colour, l + 26, 114, l + 48, 114, 2.5f, 1.0f);
    float ys[5], alphas[5];
    const int steps = ShiftSteps(p0, p3, ys, alphas);
    for (int n = 0; n < steps; ++n) {
      const float start = l + 56 + 30.0f * static_cast<float>(n);
      // The fifth step is stretched to the picture's right edge.
      canvas.Line(colour, start, ys[n], n == 4 ? x1 : start + 22, ys[n], 2.5f, alphas[n]);
    }
    tag = ShiftTag(p0);
  }
  if (!tag.empty()) canvas.DrawText(kFontSemiBold, tag, 0xFFFFFFFFu, kAlignRight, 10, x1, 80, 1.0f);
}

void App::DrawFxPage(Canvas& canvas) {
  // Without an engine the page draws nothing, because the pictures read its meters and effects.
  if (!engine) return;
  Control* focused = SelectedControl();
  static const char kLetters[3] = {'A', 'B', 'C'};
  for (int i = 0; i < kFxSlotCount; ++i) {
    const float l = kSlotSpacing * static_cast<float>(i);
    const uint32_t colour = kSlotColours[i];
    const int row = FxIndexOfSlot(project->fx, i);
    DrawFramedPanel(canvas, colour, false, l + 8, 32, 204, 420);
    if (row >= 0) {
      const FxDescriptor& fx = FxRegistry()[row];
      canvas.DrawText(kFontSemiBold, SafeText(fx.name), kColText, kAlignLeft, 16, l + 18, 38, 1.0f);
      char send[96];
      std::snprintf(send, sizeof send, "SEND %c  %s", kLetters[i], SafeText(fx.subtitle));
      canvas.DrawText(kFontMono, send, colour, kAlignLeft, 8, l + 18, 58, 1.0f);
    }
    // The dark picture box is filled before DrawFxPicture, so the picture draws on top of it.
    canvas.FillRoundRect(kColBackground, l + 16, 76, 188, 76, 4, 1.0f);
    DrawFxPicture(canvas, i, l, colour);

    for (const Control& c : controls) {
      if (c.type == kCtlFxKnob && c.index == i) {
        const ParamDesc* d = FxControlParam(c);
        // A knob whose parameter has no descriptor is left undrawn.
        if (!d) continue;
        const float v = Unit(SharedLoad(project->fx[i].params[c.param]));
        const float cx = c.x + c.w / 2;
        DrawKnob(canvas, *d, colour, false, cx, c.y + 19, 13, v, v);
        canvas.DrawText(kFontMono, SafeText(d->short_name), kColDimText, kAlignCentre, 8, cx, c.y + 36, 1.0f);
        canvas.DrawText(kFontMedium, ParamValueText(*d, v), kColText, kAlignCentre, 9, cx, c.y + 45, 1.0f);
      } else if (c.type == kCtlMixerCell && c.index == kTrackMixer && c.param == i) {
        const float r = Unit(SharedLoad(project->returns[i]));
        canvas.FillRoundRect(kColBox, c.x, c.y, c.w, c.h, 4, 1.0f);
        canvas.DrawText(kFontMono, "RETURN", kColDimText, kAlignLeft, 8.5f, c.x + 8, c.y + 6, 1.0f);
        canvas.FillRoundRect(kColBackground, c.x + 8, c.y + 22, c.w - 16, 8, 3, 1.0f);
        canvas.FillRoundRect(colour, c.x + 8, c.y + 22, (c.w - 16) * r, 8, 3, 1.0f);
        canvas.DrawText(kFontSemiBold, std::to_string(std::lround(100.0f * r)), kColText, kAlignRight, 10,
                        c.x + c.w - 8, c.y + 4, 1.0f);
      }
    }
    if (focused && focused->type == kCtlFxChooser && focused->index == i) {
      canvas.DrawText(kFontMono, "A: CHANGE", 0xFFFFFFFFu, kAlignRight, 8, l + 204, 40, 1.0f);
    }
  }
  // The glow is drawn after every slot, so it sits above all the panels.
  if (focused) DrawFocusGlow(canvas, *focused, 0xFFFFFFFFu, held[kA], running_time);
}

}  // namespace fent
