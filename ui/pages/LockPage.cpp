// The parameter-lock page: a panel over the SEQ page that edits one step,
// its six values and, below them, a lock for every parameter of the voice
// (or of the kit lane) the step belongs to. The list scrolls to keep the
// focused row in view; the Control rectangles stay where the rows would be
// unscrolled, only the drawing moves.
//
// Main thread.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "ui/app/App.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"

namespace fent {

namespace {

// Sixteen rows of 22 px fill 352 px, the height of the scrollbar track and close to the 356 px
// clip below.
constexpr int kVisibleRows = 16;
// The six step rows always come first, ahead of the parameter rows. Labels are indexed by row
// number, so their order must match the switch cases 0 to 5 in DrawLockPage.
constexpr int kStepRows = 6;
constexpr const char* kStepRowLabels[kStepRows] = {"NOTE",        "VELOCITY", "LENGTH",
                                                   "PROBABILITY", "RATCHET",  "MICRO TIMING"};

}  // namespace

// Builds one control per row: step rows first, then one per lockable parameter. A negative
// parameter count counts as zero, which leaves just the six step rows. Rectangles keep their
// unscrolled place at y = 84 + 22i, so row 20 sits at 524, below the 480 px screen; only the
// drawing follows lock_scroll.
void App::LayoutLockPage() {
  const int rows = std::max(LockPageParamCount(), 0) + kStepRows;
  for (int i = 0; i < rows; ++i) {
    Control c;
    c.x = 100;
    c.y = 84.0f + 22.0f * static_cast<float>(i);
    c.w = 440;
    c.h = 20;
    c.type = kCtlLockRow;
    c.index = i;
    controls.push_back(c);
  }
}

void App::DrawLockPage(Canvas& canvas) {
  const int v = std::clamp(lock_voice, 0, kVoiceCount - 1);
  const int lane = lock_lane < 0 ? -1 : std::min(lock_lane, kLaneCount - 1);
  const uint32_t colour = TrackColour(v);
  Engine* module = VoiceModule(v);
  const Step* d = LockPageStep();
  const int params = std::max(LockPageParamCount(), 0);
  const int rows = params + kStepRows;
  auto text = [&canvas](int font, const std::string& s, uint32_t c, int align, float size, float x,
                        float y) { canvas.DrawText(font, s, c, align, size, x, y, 1.0f); };

  // A translucent backdrop dims the SEQ page beneath the panel.
  canvas.FillRect(kColBackground, 0, 27, 640, 429, 0.7f);
  DrawFramedPanel(canvas, colour, true, 90, 40, 460, 410);
  {
    // With a lane set, the title names that lane's subtrack instead of the module; with no module
    // it is empty. The step number is shown one-based, so lock_step 3 reads "STEP 04".
    const char* name = module ? (lane < 0 ? module->Name() : module->SubtrackName(lane)) : "";
    char title[128];
    std::snprintf(title, sizeof title, "STEP %02d  V%d %s  P-LOCKS", std::clamp(lock_step, 0, kStepCount - 1) + 1,
                  v + 1, SafeText(name));
    text(kFontSemiBold, title, kColText, kAlignLeft, 14, 104, 50);
    text(kFontMono, "BASE   LOCK", kColDimText, kAlignRight, 9, 536, 54);
  }

  Control* focused = SelectedControl();
  const int f = focused ? focused->index : 0;
  // Keeps the focused row inside the 16-row window. Tracing it: focus 16 at scroll 0 gives scroll
  // 1, focus 30 gives 15, and focus 3 at scroll 15 pulls back to 3. The clamp then holds scroll in
  // 0 to rows-1.
  if (f < lock_scroll) lock_scroll = f;
  if (f >= lock_scroll + kVisibleRows) lock_scroll = f - (kVisibleRows - 1);
  lock_scroll = std::clamp(lock_scroll, 0, std::max(rows - 1, 0));

  // The clip stops scrolled rows from spilling past the panel's interior.
  canvas.PushClip(92, 76, 456, 356);
  for (int i = lock_scroll; i < std::min(lock_scroll + kVisibleRows, rows); ++i) {
    const float y = 80.0f + 22.0f * static_cast<float>(i - lock_scroll);
    if (focused && i == f) {
      canvas.FillRoundRect(ScaleColour(colour, 0.3f), 100, y, 440, 20, 3, 1.0f);
      // The focused row's outline thickens while A is held.
      canvas.StrokeRoundRect(colour, 100, y, 440, 20, 3, held[kA] ? 2.0f : 1.2f, 1.0f);
    } else {
      canvas.FillRoundRect(i % 2 ? kColPanel : kColBox, 100, y, 440, 20, 3, 1.0f);
    }
    if (i < kStepRows) {
      text(kFontMono, kStepRowLabels[i], kColAmber, kAlignLeft, 10, 108, y + 3.0f);
      std::string value;
      char buffer[32];
      switch (i) {
        case 0:
          value = lane < 0 ? NoteName(SharedLoad(d->note))
                           : std::string(module ? SafeText(module->SubtrackShortName(lane)) : "");
          break;
        case 1: value = std::to_string(SharedLoad(d->velocity)); break;
        case 2:
        {
          // Length is stored in quarter steps: 4 becomes 1.0, the only value that reads "1 STEP";
          // 6 gives "1.5 STEPS" and 1 gives "0.25 STEPS" under %.2g.
          const double steps = static_cast<double>(SharedLoad(d->length)) * 0.25;
          std::snprintf(buffer, sizeof buffer, steps == 1.0 ? "%.2g STEP" : "%.2g STEPS", steps);
        }
          value = buffer;
          break;
        case 3: value = std::to_string(SharedLoad(d->probability)) + "%"; break;
        case 4: value = "x" + std::to_string(SharedLoad(d->ratchet)); break;
        default:
          std::snprintf(buffer, sizeof buffer, "%+d/24", static_cast<int>(SharedLoad(d->micro)));
          value = buffer;
          break;
      }
      text(kFontSemiBold, value, kColText, kAlignRight, 11, 532, y + 2.0f);
      // Step rows have no base or lock column, so they stop here.
      continue;
    }
    const int k = i - kStepRows;
    const ParamDesc* desc = LockPageParam(k);
    // Rows without a descriptor, or past kLockCount, draw only their background.
    if (!desc || k >= kLockCount) continue;
    // kLockNone marks an unlocked parameter. Any other value is divided by kLockFullScale into the
    // fraction that ParamValueText formats.
    const uint16_t lock = SharedLoad(d->locks[k]);
    const bool locked = lock != kLockNone;
    text(kFontMono, SafeText(desc->name), locked ? kColLockAmber : kColText, kAlignLeft, 10, 108, y + 3.0f);
    // Dim texts would not read on the focused row's tint.
    const uint32_t dim = focused && i == f ? kColText : kColDimText;
    text(kFontMono, ParamValueText(*desc, LockPageBaseValue(k)), dim, kAlignRight, 10, 452, y + 3.0f);
    if (locked) {
      text(kFontSemiBold, ParamValueText(*desc, static_cast<float>(lock) / kLockFullScale), kColLockAmber,
           kAlignRight, 11, 532, y + 2.0f);
    } else {
      text(kFontSemiBold, "--", dim, kAlignRight, 11, 532, y + 2.0f);
    }
  }
  canvas.PopClip();
  // The scrollbar appears only when rows overflow the window. With 31 rows at scroll 15, the thumb
  // starts 170.3 px down and is 181.7 px long.
  if (rows > kVisibleRows) {
    const float total = static_cast<float>(rows);
    canvas.FillRect(kColTrack, 544, 80, 2, 352, 1.0f);
    canvas.FillRect(colour, 544, 80.0f + static_cast<float>(lock_scroll) * 352.0f / total, 2,
                    static_cast<float>(kVisibleRows) * 352.0f / total, 1.0f);
  }
}

}  // namespace fent
