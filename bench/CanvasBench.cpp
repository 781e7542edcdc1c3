// Software canvas: clearing the target, a knob (track arc, value arc, cap and
// pointer), a line of text, and a whole frame of shapes and text like a busy
// page, at the 640 x 480 logical size and scaled to 1280 x 720.
// Fonts come from $FENTROLA_HOME/assets/fonts, else build/home/assets/fonts
// of this source tree (scripts/fonts.sh); without them text is drawn as bars
// and the benchmark's label says so.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchFonts.h"
#include "ui/canvas/Canvas.h"

namespace {

using fent::bench::FontFolder;

// Owns the pixel buffer the canvas draws into; the buffer is sized in the initialiser list before
// the constructor body hands its address to SetTarget.
struct Screen {
  // Pixels start opaque black, and the row stride passed to SetTarget equals the width, so rows
  // are packed with no padding.
  Screen(int w, int h) : pixels(static_cast<size_t>(w) * h, 0xFF000000u), width(w), height(h) {
    fonts = canvas.LoadFonts(FontFolder());
    canvas.SetTarget(pixels.data(), w, h, w);
  }
  std::vector<uint32_t> pixels;
  int width, height;
  fent::Canvas canvas;
  bool fonts = false;
};

void Knob(fent::Canvas& c, float cx, float cy, float r, float value) {
  // The sweep runs from -2.356 to +2.356 rad, about 270 degrees; value 0.5 gives at = 0 and value
  // 0.25 gives -1.178.
  const float lo = -2.356f, hi = 2.356f, at = lo + (hi - lo) * value;
  c.Arc(0xFF2A3350u, cx, cy, r, lo, hi, 3.0f, 1.0f);
  c.Arc(0xFF39D5FFu, cx, cy, r, lo, at, 3.0f, 1.0f);
  c.FillCircle(0xFF1A2238u, cx, cy, r - 5.0f, 1.0f);
  // The angle is measured from straight up (x uses sin, y subtracts cos); with r = 22 the pointer
  // runs from 10 to 16 px from the centre.
  c.Line(0xFFD8E0F0u, cx + (r - 12.0f) * std::sin(at), cy - (r - 12.0f) * std::cos(at),
         cx + (r - 6.0f) * std::sin(at), cy - (r - 6.0f) * std::cos(at), 2.0f, 1.0f);
}

void Frame(fent::Canvas& c, float t) {
  c.Clear(0xFF0B0F1Au);
  c.FillRect(0xFF161E33u, 0, 0, 640, 28, 1.0f);
  c.DrawText(1, "RACK", 0xFFD8E0F0u, 0, 16, 12, 6, 1.0f);
  c.DrawText(2, "120.0 BPM  PAT 03  CPU 23%", 0xFF6F7B9Cu, 2, 12, 628, 8, 1.0f);
  // Ten voice rows 38 px apart from y = 36, so the last row spans 378 to 412.
  for (int v = 0; v < 10; ++v) {
    const float y = 36.0f + v * 38.0f;
    c.FillRoundRect(0xFF111729u, 8, y, 300, 34, 6, 1.0f);
    c.StrokeRoundRect(0xFF2A3350u, 8, y, 300, 34, 6, 1, 1.0f);
    c.DrawText(1, "V" + std::to_string(v + 1), 0xFFD8E0F0u, 0, 14, 16, y + 8, 1.0f);
    c.DrawText(0, "PLAITS  VIRTUAL ANALOG", 0xFF6F7B9Cu, 0, 12, 48, y + 10, 1.0f);
    // The bar width swings between 0 and 50 px with t, so each frame fills a different area.
    c.FillRect(0xFF39D5FFu, 250, y + 12, 50.0f * (0.5f + 0.5f * std::sin(t + v)), 8, 0.8f);
  }
  for (int k = 0; k < 16; ++k) {
    // A 4 x 4 knob grid, 72 px across and 80 px down; k = 5 lands at (422, 150).
    const float cx = 350.0f + (k % 4) * 72.0f, cy = 70.0f + (k / 4) * 80.0f;
    Knob(c, cx, cy, 22.0f, 0.5f + 0.5f * std::sin(t * 0.7f + k));
    c.DrawText(2, "CUTOFF", 0xFF6F7B9Cu, 1, 10, cx, cy + 26, 1.0f);
  }
  // Holds 128 interleaved x, y pairs; x spans 340 to 619.4 in 2.2 px steps.
  float scope[256];
  for (int i = 0; i < 128; ++i) {
    scope[2 * i] = 340.0f + i * 2.2f;
    scope[2 * i + 1] = 420.0f + 30.0f * std::sin(t * 3.0f + i * 0.2f);
  }
  c.Polyline(scope, 128, 0xFF39D5FFu, 1.5f, 1.0f);
}

void BM_CanvasClear(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    s.canvas.Clear(0xFF0B0F1Au);
    benchmark::DoNotOptimize(s.pixels.data());
  }
}
// range(0) is the target width and range(1) its height, giving one run per size.
BENCHMARK(BM_CanvasClear)->Args({640, 480})->Args({1280, 720});

void BM_CanvasKnob(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  float value = 0.0f;
  for (auto _ : state) {
    Knob(s.canvas, 320, 240, 22, value);
    value = value > 1.0f ? 0.0f : value + 0.01f;
    benchmark::DoNotOptimize(s.pixels.data());
  }
}
BENCHMARK(BM_CanvasKnob)->Args({640, 480})->Args({1280, 720});

void BM_CanvasTextLine(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  state.SetLabel(s.fonts ? "fonts" : "no fonts: bars");
  const std::string line = "FILTER CUTOFF 1.25kHz  RESONANCE 64%  DRIVE +3";
  for (auto _ : state) {
    // Passing DrawText's result to DoNotOptimize keeps the call from being dropped.
    benchmark::DoNotOptimize(s.canvas.DrawText(0, line, 0xFFD8E0F0u, 0, 14, 10, 200, 1.0f));
  }
}
BENCHMARK(BM_CanvasTextLine)->Args({640, 480})->Args({1280, 720});

void BM_CanvasFrame(benchmark::State& state) {
  Screen s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  state.SetLabel(s.fonts ? "fonts" : "no fonts: bars");
  float t = 0.0f;
  for (auto _ : state) {
    Frame(s.canvas, t);
    // Advancing t changes the bars, knob values and trace each frame.
    t += 0.033f;
    benchmark::DoNotOptimize(s.pixels.data());
  }
}
BENCHMARK(BM_CanvasFrame)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond);

}  // namespace
