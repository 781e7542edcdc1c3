// The MARBLES page: the 18 knobs of the random modulation source in three
// groups, its gate lamps, the recent history of its four outputs, which
// voices use each output, and whether it runs free or follows the
// sequencer. A and A + D-pad on a knob belong to the generic handlers.
//
// Main thread. Lamps and history rings are plain floats the audio thread
// writes (SharedLoad); the playing flag is an atomic.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/project/MarblesParams.h"
#include "core/project/SharedValue.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

// An LFO route whose source equals this base plus j takes Marbles output j, so the four outputs
// are source values 7 to 10.
constexpr int kMarblesSourceBase = 7;  // LFO sources X1, X2, X3, Y
constexpr int kClockKnob = 5;
constexpr int kXRangeKnob = 14;
constexpr float kRowY[4] = {94, 180, 266, 336};
constexpr float kHistoryStep = 1.4488189f;  // 184 pixels over 127 steps

// Turns NaN or infinity into 0 and clamps the rest to 0..1, so a bad shared value can't push a
// lamp, knob or mode lookup out of range.
float Unit(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

// Row and column of knob k.
void KnobCell(int k, int& row, int& column) {
  // Rows hold 6, 4 and 6 knobs, and row 3 takes the rest. For example, k 12 gives row 2, column 2,
  // and k 17 gives row 3, column 1.
  if (k < 6) row = 0, column = k;
  else if (k < 10) row = 1, column = k - 6;
  else if (k < 16) row = 2, column = k - 10;
  else row = 3, column = k - 16;
}

}  // namespace

void App::LayoutMarblesPage() {
  for (int k = 0; k < kMarblesParamCount; ++k) {
    int row, column;
    KnobCell(k, row, column);
    // Cells are 62 square on a 66 pitch from x 16. The control's index is the knob number, which
    // the draw loop uses to pick the parameter.
    controls.push_back(MakeControl(16.0f + 66.0f * static_cast<float>(column), kRowY[row], 62, 62, kCtlMarblesKnob, k));
  }
}

void App::DrawMarblesPage(Canvas& canvas) {
  // With no engine there are no lamps, history or transport to read, so nothing is drawn.
  if (!engine) return;
  auto text = [&canvas](int font, const std::string& s, uint32_t col, int align, float size, float x, float y) {
    canvas.DrawText(font, s, col, align, size, x, y, 1.0f);
  };
  const ParamDesc* params = MarblesParams();
  float lamps[3];
  // The three gate lamps are read and clamped once per frame and shared by the header dots and the
  // OUTPUTS lamps.
  for (int j = 0; j < 3; ++j) lamps[j] = Unit(SharedLoad(engine->marbles_lamps[j]));

  DrawFramedPanel(canvas, kColMarblesBlue, false, 8, 32, 410, 420);
  canvas.FillRect(kColMarblesBlue, 9, 33, 408, 3, 1.0f);
  // The alpha runs from 0.5 when the gate is dark to 1.0 when it is lit, so the logo dots never
  // vanish.
  canvas.FillCircle(kColMarblesBlue, 24, 52, 4, 0.5f + 0.5f * lamps[0]);
  canvas.FillCircle(kColMarblesBlue, 33, 47, 4, 0.5f + 0.5f * lamps[1]);
  canvas.FillCircle(kColMarblesBlue, 42, 52, 4, 0.5f + 0.5f * lamps[2]);
  text(kFontSemiBold, "MARBLES", kColText, kAlignLeft, 22, 56, 38);
  text(kFontMono, "RANDOM SAMPLER  -  MODULATES ANY VOICE", kColDimText, kAlignLeft, 9, 58, 64);
  const char* heads[3] = {"T  -  RANDOM GATES / CLOCK", "DEJA VU  -  LOOP THE DICE", "X / Y  -  RANDOM VOLTAGES"};
  const float head_y[3] = {84, 170, 256};
  for (int g = 0; g < 3; ++g) {
    // DrawText returns the width drawn. The rule starts 8 past the heading's end (16 + w + 8) and
    // runs to 406.
    const float w = canvas.DrawText(kFontMono, heads[g], ScaleColour(kColMarblesBlue, 0.8f), kAlignLeft, 8, 16,
                                    head_y[g] - 2, 1.0f);
    canvas.Line(kColLine, 24 + w, head_y[g] + 3, 406, head_y[g] + 3, 1, 1.0f);
  }
  for (const Control& c : controls) {
    // Skips controls of other kinds and out-of-range indices, so params[c.index] stays inside the
    // table.
    if (c.type != kCtlMarblesKnob || c.index < 0 || c.index >= kMarblesParamCount) continue;
    const ParamDesc& d = params[c.index];
    const float v = Unit(SharedLoad(project->marbles[c.index]));
    const float cx = c.x + c.w / 2;
    DrawKnob(canvas, d, kColMarblesBlue, false, cx, c.y + 22, 15, v, v);
    text(kFontMono, SafeText(d.short_name), kColDimText, kAlignCentre, 8.5f, cx, c.y + 40);
    const std::string value = ParamValueText(d, v);
    // The value text tries 9.5 down to 7.5 and falls back to 7, shrinking to fit the cell width.
    text(kFontMedium, value, kColText, kAlignCentre,
         FittingTextSize(canvas, kFontMedium, value, {9.5f, 9.0f, 8.5f, 8.0f, 7.5f}, 7.0f, c.w), cx, c.y + 49);
  }
  text(kFontMono, "IN A VOICE'S LFO TABLE, SET", kColDimText, kAlignLeft, 8.5f, 160, 350);
  text(kFontMono, "SHAPE TO MRB X1, X2, X3 OR Y.", kColDimText, kAlignLeft, 8.5f, 160, 362);
  text(kFontMono, "TO PITCH AT 100% DEPTH THE", kColDimText, kAlignLeft, 8.5f, 160, 378);
  text(kFontMono, "NOTES STAY IN THE SCALE.", kColDimText, kAlignLeft, 8.5f, 160, 390);

  const ParamDesc& clock = params[kClockKnob];
  // Clock option 0 is free running. Any other option follows the transport's playing flag.
  if (OptionIndex(SharedLoad(project->marbles[kClockKnob]), clock.option_count) == 0) {
    text(kFontMono, "FREE RUNNING", kColMarblesBlue, kAlignLeft, 9, 16, 428);
  } else if (engine->playing.load(std::memory_order_relaxed)) {
    text(kFontMono, "FOLLOWING THE SEQUENCER", kColMarblesBlue, kAlignLeft, 9, 16, 428);
  } else {
    text(kFontMono, "WAITING FOR START", kColDimText, kAlignLeft, 9, 16, 428);
  }

  DrawFramedPanel(canvas, 0, false, 424, 32, 208, 420);
  text(kFontMono, "OUTPUTS", kColDimText, kAlignLeft, 9, 434, 40);
  static const char* const kGates[3] = {"T1", "T2", "T3"};
  for (int j = 0; j < 3; ++j) {
    const float x = 500.0f + 44.0f * static_cast<float>(j);
    canvas.FillCircle(kColBackground, x, 46, 6, 1.0f);
    canvas.FillCircle(kColMarblesBlue, x, 46, 5, 0.1f + 0.9f * lamps[j]);
    text(kFontMono, kGates[j], kColDimText, kAlignLeft, 8, x + 9, 41);
  }
  const ParamDesc& range = params[kXRangeKnob];
  // Only X range option 2 draws a trace centred on its baseline. Every other option draws from the
  // bottom up.
  const bool bipolar = OptionIndex(SharedLoad(project->marbles[kXRangeKnob]), range.option_count) == 2;
  // The write index is clamped so that a stray shared value can't index outside the ring. The
  // trace starts at this index and wraps once round the ring.
  const int write = std::clamp(SharedLoad(engine->marbles_history_index), 0, kMarblesHistory - 1);
  static const char* const kOutputs[4] = {"X1", "X2", "X3", "Y"};
  for (int j = 0; j < 4; ++j) {
    const float l = 82.0f * static_cast<float>(j);
    canvas.FillRoundRect(kColBackground, 432, l + 64, 192, 70, 4, 1.0f);
    // The trace keeps below the strip of the output's name and users, so a
    // value at full scale never runs through them.
    const float y0 = bipolar ? l + 104 : l + 128;
    canvas.Line(kColTrack, 436, y0, 620, y0, 1, 1.0f);
    // The points are kept as x, y pairs in one flat array for Polyline.
    float xy[2 * kMarblesHistory];
    for (int i = 0; i < kMarblesHistory; ++i) {
      float v = SharedLoad(engine->marbles_history[j][(write + i) % kMarblesHistory]);
      if (!std::isfinite(v)) v = 0.0f;
      float y;
      // Values above 1 are held at the top. Bipolar values below -1 sit at the bottom edge, and
      // unipolar values below 0 sit on the baseline.
      if (bipolar) y = v >= -1.0f ? y0 - 24 * std::min(v, 1.0f) : y0 + 24;
      else y = v >= 0.0f ? y0 - 48 * std::min(v, 1.0f) : y0;
      xy[2 * i] = 436 + kHistoryStep * static_cast<float>(i);
      xy[2 * i + 1] = y;
    }
    // The Y trace is drawn at 70% brightness to set it apart from X1 to X3.
    canvas.Polyline(xy, kMarblesHistory, j == 3 ? ScaleColour(kColMarblesBlue, 0.7f) : kColMarblesBlue, 1.2f, 1.0f);
    text(kFontSemiBold, kOutputs[j], kColText, kAlignLeft, 10, 438, l + 68);
    std::string users;
    // A voice is listed once, at its first route that uses this output with nonzero depth and a
    // destination. For example, voices 2 and 5 give "V 2 5".
    for (int v = 0; v < kVoiceCount; ++v) {
      for (const LfoRoute& r : project->voice[v].lfo) {
        if (SharedLoad(r.source) == kMarblesSourceBase + j && SharedLoad(r.depth) != 0.0f &&
            SharedLoad(r.dest) != kRouteDestNone) {
          users += " " + std::to_string(v + 1);
          break;
        }
      }
    }
    if (users.empty()) text(kFontMono, "UNUSED", kColDimText, kAlignRight, 8, 618, l + 69);
    else text(kFontMono, "V" + users, kColMarblesBlue, kAlignRight, 8, 618, l + 69);
  }
  // The focus glow goes round the selected knob and takes the held state of A.
  if (Control* f = SelectedControl()) DrawFocusGlow(canvas, *f, 0xFFFFFFFFu, held[kA], running_time);
}

}  // namespace fent
