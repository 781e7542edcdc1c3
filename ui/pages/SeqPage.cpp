// The SEQ page: the step sequencer of the pattern being edited. A row of 16
// pattern buttons, 16 visible steps for every voice (or, with the kit lanes
// open, for every drum lane of the selected voice), a panel inspecting one
// step with its values and parameter locks, and a track panel.
//
// Main thread. Transport values and the live-record flag are atomic loads;
// step bytes are read whole (SharedLoad) because the audio thread writes
// recorded notes into the same tracks; meters and flashes are plain values
// the audio thread writes whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"
#include "ui/app/App.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/pages/SeqGrid.h"

namespace fent {

namespace {

// Indexed by a kCtlStepField control's index 0..5, in the same order as the switch in DrawSeqPage,
// where the default case supplies the MICRO value.
constexpr const char* kFieldLabels[6] = {"NOTE", "VEL", "LEN", "PROB", "RATCH", "MICRO"};
// Items 0..4 get a value drawn beside their label. CLEAR, COPY and PASTE (5..7) get no value, so
// DrawSeqPage draws them as centred button labels.
constexpr const char* kTrackItemLabels[8] = {"LENGTH",   "SPEED", "BPM",  "SWING",
                                             "LIVE REC", "CLEAR", "COPY", "PASTE"};
// Indexed by the track's rate; DrawSeqPage caps the index at 4 before using it.
constexpr const char* kRateLabels[5] = {"1/4X", "1/2X", "1X", "2X", "4X"};

// Each lock slot is read whole with SharedLoad, because the audio thread writes into the same
// tracks. The scan stops at the first slot that holds a lock.
bool AnyLock(const Step& step) {
  for (int k = 0; k < kLockCount; ++k) {
    if (SharedLoad(step.locks[k]) != kLockNone) return true;
  }
  return false;
}

// The text is cut to fit the 48-byte buffer by snprintf; in practice this formats short numbers,
// e.g. "%02d" with 1 gives "01".
std::string Format(const char* format, int value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Kit lanes shown (0 outside kit mode) and the grid's row pitch.
int LaneRows(App& app) {
  // Returning 0 outside kit mode makes SeqRowPitch give the fixed 21 px pitch. Inside it, the lane
  // count is capped at kLaneCount, so no more lane rows are made than the track's lane arrays
  // hold.
  if (!app.KitLanesOpen()) return 0;
  return std::min(app.VoiceSubtrackCount(app.selected_voice), kLaneCount);
}

}  // namespace

// Controls are appended in a fixed order: pattern buttons, grid steps, the six step fields, the
// eight track items, then the row names. focus[kSeq] is an index into this list, so this order
// decides what each focus value points at.
void App::LayoutSeqPage() {
  const bool kit = KitLanesOpen();
  const int n = LaneRows(*this);
  const float a = SeqRowPitch(n);
  for (int p = 0; p < kPatternCount; ++p) {
    // Buttons sit 31 px apart from x = 120; the same x formula places the grid columns, so pattern
    // p lines up over column p.
    controls.push_back(MakeControl(120.0f + 31.0f * static_cast<float>(p), 32, 28, 18, kCtlPattern, p));
  }
  // A voice with an owner is part of another voice and gets neither step nor name controls.
  // Without an engine, no voice counts as linked.
  auto linked = [this](int j) { return engine && engine->owner[j] >= 0; };
  int first_step_of_selected = -1;
  if (kit) {
    for (int j = 0; j < n; ++j) {
      // Lane rows use the shrinking pitch a with a 3 px gap. For example, with 12 lanes a is 17.5,
      // each cell is 14.5 high, and lane 11 sits at y = 247.5.
      const float y = 55.0f + a * static_cast<float>(j);
      for (int k = 0; k < 16; ++k) {
        controls.push_back(MakeControl(120.0f + 31.0f * static_cast<float>(k), y, 28, a - 3.0f, kCtlLaneStep, j, k));
      }
    }
  } else {
    // Voice rows keep the fixed 21 px pitch taken from the voice index. A skipped linked voice
    // leaves its row's space free for the LINKED panel drawn there instead of moving the rows
    // below up.
    for (int j = 0; j < kVoiceCount; ++j) {
      if (linked(j)) continue;
      // The index is taken before this voice's 16 steps are pushed, so it points at its column 0.
      // It stays -1 when the selected voice is linked.
      if (j == selected_voice) first_step_of_selected = static_cast<int>(controls.size());
      for (int k = 0; k < 16; ++k) {
        controls.push_back(MakeControl(120.0f + 31.0f * static_cast<float>(k), 55.0f + 21.0f * static_cast<float>(j),
                                28, 18, kCtlStep, j, k));
      }
    }
  }
  for (int i = 0; i < 6; ++i) {
    controls.push_back(MakeControl(16.0f + 62.0f * static_cast<float>(i), 314, 58, 40, kCtlStepField, i));
  }
  for (int i = 0; i < 8; ++i) {
    // Two columns 112 px apart and four rows 34 px apart; item 7 lands at x = 522, y = 414.
    controls.push_back(MakeControl(410.0f + 112.0f * static_cast<float>(i % 2),
                            312.0f + 34.0f * static_cast<float>(i / 2), 106, 30, kCtlTrackItem, i));
  }
  // The names use pitch a in both modes; outside kit mode n is 0, so a is 21 and the names line up
  // with the voice rows.
  const int rows = kit ? n : kVoiceCount;
  for (int j = 0; j < rows; ++j) {
    if (!kit && linked(j)) continue;
    controls.push_back(MakeControl(8, 55.0f + a * static_cast<float>(j), 106, a - 3.0f, kCtlTrackName, j));
  }
  // The focus moves to the selected voice's first step only once, while seq_focus_placed is false.
  // A kit layout neither moves it nor sets the flag.
  if (!kit && !seq_focus_placed) {
    seq_focus_placed = true;
    if (first_step_of_selected >= 0) focus[kSeq] = first_step_of_selected;
  }
  // A focus past the list's end falls back to index 16, the first control after the 16 pattern
  // buttons, which is the first grid step.
  if (focus[kSeq] >= static_cast<int>(controls.size())) focus[kSeq] = 16;
}

void App::DrawSeqPage(Canvas& canvas) {
  // Without an engine there are no transport values, meters or link owners to read, so nothing is
  // drawn.
  if (!engine) return;
  const bool kit = KitLanesOpen();
  const int n = LaneRows(*this);
  const float a = SeqRowPitch(n);
  // The clamp keeps an out-of-range selected_voice from indexing the track, colour and voice
  // arrays out of bounds.
  const int v = std::clamp(selected_voice, 0, kVoiceCount - 1);
  Engine* module = VoiceModule(v);
  const uint32_t cv = TrackColour(v);
  const int edit = EditPattern();
  const int cur = engine->current_pattern.load(std::memory_order_relaxed);
  const int queued = engine->queued_pattern.load(std::memory_order_relaxed);
  const bool playing = engine->playing.load(std::memory_order_relaxed);
  // On-screen column k shows absolute step k + page_first; for example, step_page 1 shows steps
  // 16..31.
  const int page_first = 16 * step_page;
  auto text = [&canvas](int font, const std::string& s, uint32_t c, int align, float size, float x,
                        float y) { canvas.DrawText(font, s, c, align, size, x, y, 1.0f); };
  auto muted = [this](int j) { return SharedLoad(project->mixer[j].mute) != 0; };

  // Under the lock page the control list is the lock page's: the grid and
  // panels are drawn from the SEQ layout, without a focus.
  std::vector<Control> lock_controls;
  if (lock_page_open) {
    // The lock page's list is parked in lock_controls and the SEQ layout is rebuilt into controls.
    // The swap back at the end of this method must be reached for the lock page to get its
    // controls back.
    lock_controls.swap(controls);
    LayoutSeqPage();
  }
  // The focus is an index into the lock page's list, so no SEQ control counts as focused and no
  // glow is drawn.
  Control* focused = lock_page_open ? nullptr : SelectedControl();

  // The step the panel inspects follows the focus.
  if (focused && (focused->type == kCtlStep || focused->type == kCtlLaneStep)) {
    // param is the on-screen column, so page_first makes it absolute; for example, column 5 on
    // page 1 inspects step 21. Focus elsewhere leaves the last inspected step as it was.
    const int s = focused->param + page_first;
    if (s >= 0) seq_inspected_step = s;
  }
  int inspected_lane = 0;
  if (kit) {
    // In kit mode the lane focus decides the step, replacing whatever the focused control gave.
    seq_inspected_step = std::clamp(focus_lane_step, 0, kStepCount - 1);
    // max(n, 1) keeps the upper bound at least 0 when no lanes are shown.
    inspected_lane = std::clamp(focus_lane, 0, std::max(n, 1) - 1);
  }
  // The final clamp keeps the index valid for steps[s] and lanes[lane][s] further down, whatever
  // the focus handed over.
  seq_inspected_step = std::clamp(seq_inspected_step, 0, kStepCount - 1);

  // Pattern row.
  text(kFontMono, "PATTERN", kColDimText, kAlignLeft, 9, 12, 36);
  for (int p = 0; p < kPatternCount; ++p) {
    bool content = false;
    // A button's number is bright when any voice has an "on" step within its track's length in
    // that pattern. Both loops stop at the first such step.
    for (int j = 0; j < kVoiceCount && !content; ++j) {
      const Track& t = project->track[p][j];
      const int length = std::clamp<int>(SharedLoad(t.length), 1, kStepCount);
      for (int s = 0; s < length && !content; ++s) content = SharedLoad(t.steps[s].on) != 0;
    }
    const uint32_t fill = PatternButtonFill(p, cur, queued, running_time);
    const float x = 120.0f + 31.0f * static_cast<float>(p);
    canvas.FillRoundRect(fill, x, 32, 28, 18, 3, 1.0f);
    // The current pattern's number is drawn in the background colour so it stays readable on its
    // amber fill.
    text(kFontMono, Format("%02d", p + 1), p == cur ? kColBackground : content ? kColText : kColDimText,
         kAlignCentre, 9, x + 14.0f, 35);
  }

  // Grid rows.
  const int rows = kit ? n : kVoiceCount;
  for (int j = 0; j < rows; ++j) {
    const float y = 55.0f + a * static_cast<float>(j);
    const float h = a - 3.0f;
    // In kit mode every row belongs to the selected voice, and row j is its lane j.
    const int voice = kit ? v : j;
    const uint32_t c = TrackColour(voice);
    const bool mute = muted(voice);
    Engine* row_module = VoiceModule(voice);
    const Track& track = project->track[edit][voice];
    // The length is clamped to 1..kStepCount, so the blanking and playhead tests below work on a
    // valid range even when the stored length is 0.
    const int length = std::clamp<int>(SharedLoad(track.length), 1, kStepCount);
    if (kit) {
      canvas.FillRoundRect(j == focus_lane ? ScaleColour(cv, 0.35f) : kColPanel, 8, y, 106, h, 3, 1.0f);
      // The lamp flash is clamped to 0..1, so the lamp's alpha runs from 0.3 (idle) to 1.0.
      const float flash = std::clamp(SharedLoad(engine->voices[v].lane_lamps[j]), 0.0f, 1.0f);
      canvas.FillRect(cv, 10, y + 2.0f, 3, a - 7.0f, 0.3f + 0.7f * flash);
      text(kFontMono, module ? SafeText(module->SubtrackName(j)) : "", mute ? kColDimText : kColText,
           kAlignLeft, h < 15.0f ? 7.5f : 8.5f, 17, y + a / 2.0f - 6.0f);
    } else {
      const int owner = engine->owner[j];
      if (owner >= 0) {
        const uint32_t co = TrackColour(owner);
        Engine* owner_module = VoiceModule(owner);
        const std::string owner_name = owner_module ? SafeText(owner_module->Name()) : "";
        canvas.FillRoundRect(kColPanel, 8, y, 106, h, 3, 1.0f);
        text(kFontSemiBold, std::to_string(j + 1), ScaleColour(co, 0.6f), kAlignLeft, 10, 12, y + 2.0f);
        text(kFontMono, "LINKED", kColDimText, kAlignLeft, 8.5f, 30, y + 3.0f);
        canvas.FillRoundRect(ScaleColour(co, 0.12f), 120, y, 493, h, 3, 1.0f);
        // k is the linked voice's position after its owner: the voice just after the owner gives k
        // = 0. Only positions below the owner's extra_outputs count are named as that output;
        // others read "PART OF".
        const int k = j - owner - 1;
        char line[160];
        if (owner_module && k < engine->extra_outputs[owner]) {
          std::snprintf(line, sizeof line, "%s OUT OF V%d %s  -  PLAYS WHEN V%d DOES",
                        SafeText(owner_module->ExtraOutputName(k)), owner + 1, owner_name.c_str(),
                        owner + 1);
        } else {
          std::snprintf(line, sizeof line, "PART OF V%d %s", owner + 1, owner_name.c_str());
        }
        text(kFontMono, line, ScaleColour(co, 0.75f), kAlignLeft, 8, 128, y + 4.0f);
        // A linked row gets no step cells and no playhead.
        continue;
      }
      canvas.FillRoundRect(j == v ? ScaleColour(c, 0.35f) : kColPanel, 8, y, 106, h, 3, 1.0f);
      text(kFontSemiBold, std::to_string(j + 1), c, kAlignLeft, 10, 12, y + 2.0f);
      text(kFontMono, row_module ? SafeText(row_module->Name()) : "", mute ? kColDimText : kColText,
           kAlignLeft, 8.5f, 30, y + 3.0f);
      const float meter = SharedLoad(engine->voices[j].meter);
      // A non-finite meter reads as 0, and the bar grows up to 50 px at 1.0.
      canvas.FillRect(c, 30, y + 14.0f, 50.0f * std::clamp(std::isfinite(meter) ? meter : 0.0f, 0.0f, 1.0f),
                      2, 1.0f);
      const bool kit_module = ModuleSubtrackCount(row_module) > 0;
      text(kFontMono, std::string(kit_module ? "KIT " : "") + std::to_string(length),
           j == v ? kColText : kit_module ? c : kColDimText, kAlignRight, 8, 109, y + 4.0f);
    }

    // Outside kit mode a kit module's row shows one combined cell per step, with a slice for each
    // lane that is on.
    const int lanes_shown = kit ? 0 : std::min(ModuleSubtrackCount(row_module), kLaneCount);
    const int play_step = engine->voice_step[voice].load(std::memory_order_relaxed);
    const int voice_pattern = engine->voice_pattern[voice].load(std::memory_order_relaxed);
    for (int k = 0; k < 16; ++k) {
      const int s = k + page_first;
      const float x = 120.0f + 31.0f * static_cast<float>(k);
      // Columns 0, 4, 8 and 12 get the lighter box colour to mark the beats.
      const uint32_t beat = (k % 4 == 0) ? kColBox : kColPanel;
      // Steps past the track's length are drawn as empty background. With length 20 on page 1,
      // columns 4..15 are blank.
      if (s >= length) {
        canvas.FillRoundRect(kColBackground, x, y, 28, h, 3, 1.0f);
        continue;
      }
      if (lanes_shown > 0) {
        bool any = false;
        for (int l = 0; l < lanes_shown && !any; ++l) any = SharedLoad(track.lanes[l][s].on) != 0;
        canvas.FillRoundRect(any ? ScaleColour(c, mute ? 0.3f : 0.55f) : beat, x, y, 28, h, 3, 1.0f);
        // The 24 px inside a cell is split evenly; with 4 lanes q is 6, so the slices are 5 px
        // wide at x+2, x+8, x+14 and x+20.
        const float q = 24.0f / static_cast<float>(std::max(lanes_shown, 1));
        for (int l = 0; l < lanes_shown; ++l) {
          if (SharedLoad(track.lanes[l][s].on) == 0) continue;
          canvas.FillRect(kColBackground, x + 2.0f + static_cast<float>(l) * q, y + 3.0f,
                          std::max(q - 1.0f, 1.0f), a - 9.0f, 0.8f);
        }
      } else {
        // In kit mode the row shows its lane's step; otherwise it shows the voice's main step.
        const Step& step = kit ? track.lanes[j][s] : track.steps[s];
        if (SharedLoad(step.on) != 0) {
          const int velocity = SharedLoad(step.velocity);
          // Brightness follows velocity: 0 gives 0.45 and 127 gives 1.0, while a muted voice sits
          // at a flat 0.35.
          canvas.FillRoundRect(
              ScaleColour(c, mute ? 0.35f : 0.45f + static_cast<float>(velocity) * 0.55f / 127.0f), x, y,
              28, h, 3, 1.0f);
          if (!kit) {
            text(kFontMono, NoteName(SharedLoad(step.note)), kColBackground, kAlignCentre, 7.5f, x + 14.0f,
                 y + 4.0f);
          }
          if (AnyLock(step)) canvas.FillRect(kColLockAmber, x + 23.0f, y + 2.0f, 3, 3, 1.0f);
          const int probability = SharedLoad(step.probability);
          // The probability bar is drawn only below 100 percent, 0.24 px per percent; 50 gives 12
          // px.
          if (probability <= 99) {
            canvas.FillRect(0xFFFFFFFFu, x + 2.0f, y + a - 7.0f, static_cast<float>(probability) * 0.24f, 2,
                            0.7f);
          }
          const int ratchet = SharedLoad(step.ratchet);
          // Dots appear only when ratchet is above 1, at most four of them; ratchet 3 draws three
          // dots 4 px apart.
          for (int i = 0; i < ratchet && ratchet > 1 && i < 4; ++i) {
            canvas.FillRect(0xFFFFFFFFu, x + 2.0f + 4.0f * static_cast<float>(i), y + 2.0f, 2, 2, 1.0f);
          }
        } else {
          canvas.FillRoundRect(beat, x, y, 28, h, 3, 1.0f);
          if (AnyLock(step)) canvas.FillRect(kColLockAmber, x + 23.0f, y + 2.0f, 3, 3, 0.6f);
        }
      }
      // The outline is drawn 1 px outside the cell so it frames the step's colour instead of
      // covering it.
      if (SeqPlayheadShown(edit, cur, voice_pattern, playing, s, play_step, length)) {
        canvas.StrokeRoundRect(0xFFFFFFFFu, x - 1.0f, y - 1.0f, 30, a - 1.0f, 3, 1.5f, 1.0f);
      }
    }
  }

  // Under the grid.
  {
    char line[48];
    // Page 2, for example, reads "STEPS 33-48".
    std::snprintf(line, sizeof line, "STEPS %d-%d", page_first + 1, page_first + 16);
    text(kFontMono, line, kColDimText, kAlignLeft, 9, 12, 268);
    const int length = std::clamp<int>(SharedLoad(project->track[edit][v].length), 1, kStepCount);
    for (int p = 0; p < 4; ++p) {
      // The current page's dot is amber. Pages the track's length reaches use the track colour,
      // the rest the panel colour; with length 20 pages 0 and 1 are reached (20 > 16) and page 2
      // is not.
      const uint32_t fill = p == step_page ? kColAmber : length > 16 * p ? kColTrack : kColPanel;
      canvas.FillRoundRect(fill, 96.0f + 12.0f * static_cast<float>(p), 269, 9, 8, 2, 1.0f);
    }
    // "(QUEUED)" shows whenever any pattern is queued, not only the one being edited.
    std::snprintf(line, sizeof line, "EDITING PAT %02d%s", edit + 1, queued >= 0 ? " (QUEUED)" : "");
    // Clear of the fourth page dot (132..141).
    text(kFontMono, line, kColDimText, kAlignLeft, 9, 150, 268);
    // The live-record state takes the spot in place of the kit hint.
    if (engine->live_record.load(std::memory_order_relaxed)) {
      text(kFontSemiBold, playing ? "LIVE RECORDING" : "LIVE REC ARMED", kColLockAmber, kAlignRight, 10,
           620, 267);
    } else if (kit) {
      std::snprintf(line, sizeof line, "V%d %s KIT  -  B / A ON A NAME: ALL TRACKS", v + 1,
                    module ? SafeText(module->Name()) : "");
      text(kFontMono, line, cv, kAlignRight, 8, 620, 268);
    }
  }

  // Step panel.
  DrawFramedPanel(canvas, cv, false, 8, 286, 394, 166);
  const Track& vtrack = project->track[edit][v];
  const int s = seq_inspected_step;
  const int lane = inspected_lane;
  // In kit mode d is the inspected lane's step; otherwise it is the voice's main step.
  const Step& d = kit ? vtrack.lanes[lane][s] : vtrack.steps[s];
  const std::string module_name = module ? SafeText(module->Name()) : "";
  {
    char title[160];
    if (kit) {
      std::snprintf(title, sizeof title, "STEP %02d  V%d %s > %s", s + 1, v + 1, module_name.c_str(),
                    module ? SafeText(module->SubtrackName(lane)) : "");
    } else {
      std::snprintf(title, sizeof title, "STEP %02d  V%d %s", s + 1, v + 1, module_name.c_str());
    }
    text(kFontSemiBold, title, kColText, kAlignLeft, 12, 16, 292);
    const bool on = SharedLoad(d.on) != 0;
    text(kFontMono, on ? "ON" : "OFF", on ? cv : kColDimText, kAlignRight, 9, 394, 294);
  }
  const bool kit_module = ModuleSubtrackCount(module) > 0;
  for (const Control& c : controls) {
    if (c.type == kCtlStepField && c.index >= 0 && c.index < 6) {
      canvas.FillRoundRect(kColBox, c.x, c.y, c.w, c.h, 4, 1.0f);
      text(kFontMono, kFieldLabels[c.index], kColDimText, kAlignCentre, 8, c.x + c.w / 2.0f, c.y + 4.0f);
      std::string value;
      char buffer[32];
      switch (c.index) {
        case 0:
          // In kit mode the NOTE field shows the lane's short name. A kit module outside kit mode
          // shows "KIT", since its main steps play lanes rather than notes.
          if (kit) value = module ? SafeText(module->SubtrackShortName(lane)) : "";
          else if (kit_module) value = "KIT";
          else value = NoteName(SharedLoad(d.note));
          break;
        case 1: value = std::to_string(SharedLoad(d.velocity)); break;
        case 2:
          // The stored length is in quarter units shown to two significant digits: 6 reads "1.5"
          // and 4 reads "1".
          std::snprintf(buffer, sizeof buffer, "%.2g", static_cast<double>(SharedLoad(d.length)) * 0.25);
          value = buffer;
          break;
        case 3: value = std::to_string(SharedLoad(d.probability)) + "%"; break;
        case 4: value = "x" + std::to_string(SharedLoad(d.ratchet)); break;
        default:
          // "%+d" always prints a sign, so 0 reads "+0" and -3 reads "-3".
          std::snprintf(buffer, sizeof buffer, "%+d", static_cast<int>(SharedLoad(d.micro)));
          value = buffer;
          break;
      }
      text(kFontSemiBold, value, kColText, kAlignCentre, 13, c.x + c.w / 2.0f, c.y + 17.0f);
    }
  }
  // Locks are listed in kit mode or for modules without lanes. A kit module outside kit mode gets
  // the lane hint instead, since its locks live per lane.
  const bool locks_heading = kit || !kit_module;
  if (locks_heading) {
    text(kFontMono, "PARAMETER LOCKS", kColDimText, kAlignLeft, 9, 16, 362);
    int params = 0;
    const ParamDesc* lane_table = nullptr;
    if (kit) {
      // The lane's count is capped at kSubtrackParamSlots, and a module with no parameter table
      // for the lane lists no locks.
      params = std::min(ModuleSubtrackParamCount(module, lane), kSubtrackParamSlots);
      lane_table = module ? module->SubtrackParams(lane) : nullptr;
      if (!lane_table) params = 0;
    } else {
      // The voice's count is capped at kLockCount, the size of each step's locks array.
      params = std::min(VoiceParamCount(v), kLockCount);
    }
    int g = 0;
    // At most eight locks are listed, in two columns of four. g counts the locks listed and i is
    // the slot; g = 3 lands at x = 206, y = 390.
    for (int i = 0; i < params && g < 8; ++i) {
      const uint16_t lock = SharedLoad(d.locks[i]);
      if (lock == kLockNone) continue;
      const ParamDesc& desc = kit ? lane_table[i] : VoiceKnobDesc(v, i);
      const float x = 16.0f + 190.0f * static_cast<float>(g % 2);
      const float y = 376.0f + 14.0f * static_cast<float>(g / 2);
      text(kFontMono, SafeText(desc.name), kColLockAmber, kAlignLeft, 9, x, y);
      // The raw lock value is divided by kLockFullScale to a fraction before the parameter formats
      // it as its own value.
      text(kFontMono, ParamValueText(desc, static_cast<float>(lock) / kLockFullScale), kColText,
           kAlignRight, 9, x + 176.0f, y);
      ++g;
    }
    if (g == 0) {
      text(kFontMono, "NONE - PRESS X ON A STEP TO LOCK ANY PARAMETER", kColDimText, kAlignLeft, 9, 16, 378);
    }
  } else {
    text(kFontMono, "KIT TRACK", cv, kAlignLeft, 9, 16, 362);
    text(kFontMono, "A ON A STEP OR THE TRACK NAME OPENS ITS DRUM LANES:", kColText, kAlignLeft, 9, 16, 378);
    text(kFontMono, "ONE ROW PER DRUM, EACH WITH ITS OWN VEL / PROB / LOCKS", kColDimText, kAlignLeft, 9,
         16, 392);
  }

  // Track panel.
  DrawFramedPanel(canvas, 0, false, 408, 286, 224, 166);
  text(kFontSemiBold, "TRACK " + std::to_string(v + 1), kColText, kAlignLeft, 12, 416, 292);
  for (const Control& c : controls) {
    if (c.type != kCtlTrackItem || c.index < 0 || c.index > 7) continue;
    canvas.FillRoundRect(kColBox, c.x, c.y, c.w, c.h, 4, 1.0f);
    std::string value;
    uint32_t value_colour = kColText;
    switch (c.index) {
      case 0: value = std::to_string(SharedLoad(vtrack.length)); break;
      // The rate label index is capped only from above, at the last entry of kRateLabels.
      case 1: value = kRateLabels[std::min<int>(SharedLoad(vtrack.rate), 4)]; break;
      case 2: {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.0f", static_cast<double>(SharedLoad(project->bpm)));
        value = buffer;
        break;
      }
      case 3: {
        const float swing = SharedLoad(project->swing);
        // Swing is stored as a fraction and shown as a rounded percent, so 0.55 reads "55%"; a
        // non-finite swing reads "0%".
        value = std::to_string(std::isfinite(swing) ? std::lround(swing * 100.0f) : 0L) + "%";
        break;
      }
      case 4: {
        const bool armed = engine->live_record.load(std::memory_order_relaxed);
        value = armed ? "ARMED" : "OFF";
        value_colour = armed ? kColLockAmber : kColDimText;
        break;
      }
      default: break;
    }
    // Items with a value show label and value; CLEAR, COPY and PASTE fall to the else branch and
    // show a centred label only.
    if (!value.empty()) {
      text(kFontMono, kTrackItemLabels[c.index], kColDimText, kAlignLeft, 8, c.x + 6.0f, c.y + 10.0f);
      text(kFontSemiBold, value, value_colour, kAlignRight, 12, c.x + c.w - 6.0f, c.y + 7.0f);
    } else {
      text(kFontSemiBold, kTrackItemLabels[c.index], kColText, kAlignCentre, 10, c.x + c.w / 2.0f,
           c.y + 9.0f);
    }
  }

  if (focused) {
    const bool step = focused->type == kCtlStep || focused->type == kCtlLaneStep;
    // Grid steps get a white glow, while the panels' controls take the selected voice's colour.
    DrawFocusGlow(canvas, *focused, step ? 0xFFFFFFFFu : cv, held[kA], running_time);
  }
  // This returns the lock page's list saved at the top of the method, undoing the swap.
  if (lock_page_open) controls.swap(lock_controls);
}

}  // namespace fent
