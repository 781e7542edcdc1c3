// The SYS page: project slots, tempo, swing and master level in the first
// column; MIDI switches, ports and a MIDI legend in the second; the mix
// recorder and system switches in the third, with status texts for the
// sticks and the audio inputs. What A and A + D-pad do with each row lives
// with the other controls' handlers (AppActivate.cpp, AppAdjust.cpp).
//
// Main thread. The recorder's flag and counters, the MIDI port count and the
// engine's stick values are atomics; the MIDI status text is copied under its
// own mutex; settings are whole integers the other threads read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/io/MidiIo.h"
#include "core/io/MixRecorder.h"
#include "core/project/SharedValue.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/pages/SysPage.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

struct SysRow {
  int id;
  const char* label;
  float x;
  float y;
};

// In focus-list order.
constexpr SysRow kRows[] = {
    {0, "SLOT", 8, 58},          {1, "LOAD SLOT", 8, 84},     {2, "SAVE SLOT", 8, 110},
    {3, "NEW PROJECT", 8, 136},  {4, "LOAD DEMO", 8, 162},    {5, "TEMPO", 8, 188},
    {6, "SWING", 8, 214},        {7, "MASTER", 8, 240},       {10, "RESCAN PORTS", 218, 84},
    {11, "OTHER CH", 218, 110},  {12, "CLOCK IN", 218, 136},  {13, "CLOCK OUT", 218, 162},
    {14, "CHANNELS", 218, 188},  {20, "RECORD WAV", 428, 58}, {21, "FORMAT", 428, 84},
    {22, "FILES", 428, 110},     {30, "A/B BUTTONS", 428, 214}, {32, "JOYSTICK MOD", 428, 240},
    {31, "QUIT", 428, 266},
};
constexpr float kRowW = 188;
constexpr float kRowH = 22;
constexpr size_t kStatusChars = 26;
constexpr size_t kFileChars = 30;
constexpr int kShownInputs = 3;
constexpr float kValueGap = 10;

const SysRow* FindRow(int id) {
  for (const SysRow& r : kRows) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

bool Recording(const App& app) {
  return app.recorder && app.recorder->recording.load(std::memory_order_relaxed);
}

const char* OnOff(int32_t v) { return v ? "ON" : "OFF"; }

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

std::string SysRowValue(App& app, int row) {
  const Settings& st = *app.settings;
  char text[48];
  switch (row) {
    case 0: {
      // The number and what the slot holds: the name of its project, or
      // EMPTY only when nothing stands at its name (a link that leads
      // nowhere, a folder, a FIFO or a file that is no project there is a
      // slot that cannot be read, and calling it empty would invite a save
      // over it).
      const SlotSummary& holds = app.SlotHolds(app.current_slot);
      std::snprintf(text, sizeof text, "%02d", app.current_slot + 1);
      switch (holds.kind) {
        case SlotSummary::kEmpty: return text + std::string(" (EMPTY)");
        case SlotSummary::kUnreadable: return text + std::string(" (UNREADABLE)");
        case SlotSummary::kProject: return text + (holds.name.empty() ? std::string(" (NO NAME)") : " " + holds.name);
      }
      return text;
    }
    case 5:
      std::snprintf(text, sizeof text, "%.0f", static_cast<double>(SharedLoad(app.project->bpm)));
      return text;
    case 6: return std::to_string(std::lround(SharedLoad(app.project->swing) * 100.0f)) + "%";
    case 7: return std::to_string(std::lround(SharedLoad(app.project->master) * 100.0f));
    case 11: return SharedLoad(st.midi_keys_to_selected) ? "SELECTED V" : "IGNORE";
    case 12: return OnOff(SharedLoad(st.midi_clock_in));
    case 13: return OnOff(SharedLoad(st.midi_clock_out));
    case 14: return "SCALE PAGE";
    case 20: return Recording(app) ? "STOP" : "START";
    case 21: return std::to_string(SharedLoad(st.record_bits)) + "-BIT";
    // The recorder writes the mix and one stem per voice.
    case 22: return SharedLoad(st.record_stems) ? "MIX+10 STEMS" : "MIX ONLY";
    case 30: return SharedLoad(st.swap_ab) ? "SWAPPED" : "NORMAL";
    case 32: return OnOff(SharedLoad(st.joystick_mod));
    default: return "";
  }
}

void App::LayoutSysPage() {
  for (const SysRow& r : kRows) controls.push_back(MakeControl(r.x + 8, r.y, kRowW, kRowH, kCtlSysRow, r.id));
}

void App::DrawSysPage(Canvas& canvas) {
  auto text = [&canvas](int font, const std::string& s, uint32_t colour, int align, float size, float x, float y) {
    canvas.DrawText(font, s, colour, align, size, x, y, 1.0f);
  };
  for (float x : {8.0f, 218.0f, 428.0f}) DrawFramedPanel(canvas, 0, false, x, 32, 204, 420);
  text(kFontSemiBold, "PROJECT", kColText, kAlignLeft, 13, 16, 38);
  text(kFontSemiBold, "MIDI", kColText, kAlignLeft, 13, 226, 38);
  text(kFontSemiBold, "RECORD", kColText, kAlignLeft, 13, 436, 38);
  text(kFontSemiBold, "SYSTEM", kColText, kAlignLeft, 13, 436, 190);

  const bool recording = Recording(*this);
  for (const Control& c : controls) {
    if (c.type != kCtlSysRow) continue;
    const SysRow* r = FindRow(c.index);
    if (!r) continue;
    canvas.FillRoundRect(kColBox, c.x, c.y, c.w, c.h, 3, 1.0f);
    const std::string value = SysRowValue(*this, c.index);
    const uint32_t label_colour = c.index == 31 ? kColRed : value.empty() ? kColText : kColDimText;
    if (value.empty()) {
      text(kFontSemiBold, r->label, label_colour, kAlignLeft, 10.5f, c.x + 8, c.y + 4);
    } else {
      text(kFontMono, r->label, label_colour, kAlignLeft, 9.5f, c.x + 8, c.y + 5);
      const uint32_t value_colour = c.index == 20 && recording ? kColRed : kColText;
      // A long project name gives way before the label: it ends in a mark
      // a gap short of it.
      const float room = c.w - 16 - canvas.MeasureText(kFontMono, r->label, 9.5f) - kValueGap;
      text(kFontSemiBold, FitTextWithDot(canvas, kFontSemiBold, value, 10.5f, room), value_colour, kAlignRight,
           10.5f, c.x + c.w - 8, c.y + 4);
    }
  }

  // MIDI ports and legend.
  text(kFontMono, "PORTS:", kColDimText, kAlignLeft, 8.5f, 226, 62);
  // The count and the text of one scan: names never shown dim, nor "NO MIDI
  // DEVICE" green, by a read that fell between the two.
  const MidiIo::PortStatus ports =
      midi ? midi->ReadStatus() : MidiIo::PortStatus{0, MidiIo::kNoDevice};
  text(kFontMono, ports.text.substr(0, kStatusChars), ports.ports > 0 ? kColGreen : kColDimText, kAlignLeft,
       8.5f, 262, 62);
  const char* legend[] = {"CC16-31  PARAMS 1-16", "CC102-109 PARAMS 17-24", "CC7 LEVEL  CC10 PAN",
                          "CC1 LFO1 DEPTH",       "PITCH BEND +/-2 ST",     "CLOCK OUT 24 PPQN",
                          "INPUT OMNI: NOTES PLAY THE", "SELECTED VOICE (L2/R2)."};
  const float legend_y[] = {230, 243, 256, 269, 282, 295, 316, 328};
  for (int i = 0; i < 8; ++i) text(kFontMono, legend[i], kColDimText, kAlignLeft, 8.5f, 226, legend_y[i]);

  // Recorder.
  text(kFontMono, "FOLDER: recordings/", kColDimText, kAlignLeft, 8.5f, 436, 140);
  std::string file = recording ? recorder->current : last_recording;
  if (!file.empty()) {
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) file = file.substr(slash + 1);
    text(kFontMono, file.substr(0, kFileChars), kColText, kAlignLeft, 8.5f, 436, 154);
  }
  if (recording) {
    char line[64];
    std::snprintf(line, sizeof line, "%.1f S  DROPS %d",
                  static_cast<double>(recorder->frames.load(std::memory_order_relaxed)) / 48000.0,
                  recorder->overflow.load(std::memory_order_relaxed));
    text(kFontMono, line, kColRed, kAlignLeft, 8.5f, 436, 168);
  }
  text(kFontMono, kVersionLine, kColAmber, kAlignLeft, 8.5f, 436, 300);

  // Sticks.
  const bool joy = SharedLoad(settings->joystick_mod) != 0;
  text(kFontMono, joy ? "STICKS (JOY LFO SHAPES):" : "STICKS: JOYSTICK MOD IS OFF", kColDimText, kAlignLeft, 8.5f,
       226, 348);
  const char* axes[kStickAxisCount] = {"LX", "LY", "RX", "RY"};
  for (int k = 0; k < kStickAxisCount; ++k) {
    const float x0 = 226.0f + 48.0f * static_cast<float>(k);
    text(kFontMono, axes[k], kColDimText, kAlignLeft, 8, x0, 362);
    canvas.FillRoundRect(kColBackground, x0 + 14, 364, 28, 7, 2, 1.0f);
    float v = engine->stick[k].load(std::memory_order_relaxed);
    if (!std::isfinite(v)) v = 0.0f;
    v = std::clamp(v, -1.0f, 1.0f);
    const float w = 14.0f * v;
    canvas.FillRect(stick_moved ? kColGreen : kColTrack, w < 0 ? x0 + 28 + w : x0 + 28, 364, std::fabs(w), 7, 1.0f);
    canvas.Line(kColDimText, x0 + 28, 363, x0 + 28, 372, 1, 1.0f);
  }
  if (!stick_moved) text(kFontMono, "NO STICK MOVEMENT SEEN YET", kColDimText, kAlignLeft, 8, 226, 376);

  // Audio inputs for the sampler.
  text(kFontMono, "AUDIO INPUTS (SAMPLER REC):", kColDimText, kAlignLeft, 8.5f, 226, 394);
  const std::vector<std::string> inputs = audio_inputs.names ? audio_inputs.names() : std::vector<std::string>();
  if (inputs.empty()) {
    text(kFontMono, "NONE - MIX RECORDING ONLY", kColDimText, kAlignLeft, 8.5f, 226, 408);
  }
  for (int i = 0; i < std::min<int>(kShownInputs, static_cast<int>(inputs.size())); ++i) {
    text(kFontMono, Upper(inputs[i]).substr(0, kFileChars), kColGreen, kAlignLeft, 8.5f, 226,
         408.0f + 12.0f * static_cast<float>(i));
  }

  // SELECT shortcuts.
  const char* shortcuts[] = {"SEL+B  QUICK SAVE",   "SEL+X  RECORD WAV", "SEL+A  LIVE SEQ RECORD",
                             "SEL+UP/DN  TEMPO",    "SEL+Y  PANIC / CLEAR LOCKS", "MENU  THIS PAGE"};
  for (int i = 0; i < 6; ++i) {
    text(kFontMono, shortcuts[i], kColDimText, kAlignLeft, 8.5f, 16, 272.0f + 13.0f * static_cast<float>(i));
  }

  if (Control* focused = SelectedControl()) DrawFocusGlow(canvas, *focused, kColAmber, held[kA], running_time);
}

}  // namespace fent
