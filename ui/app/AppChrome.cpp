// One whole frame: the page, the overlays in their fixed order, the status bar
// at the top, the button hints at the bottom, the confirm dialog and the
// on-screen message.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/module/Engine.h"
#include "core/project/SharedValue.h"
#include "core/io/MidiIo.h"
#include "core/io/MixRecorder.h"
#include "core/text/NameText.h"
#include "ui/app/App.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"
#include "ui/canvas/Canvas.h"

namespace fent {

void App::Draw(Canvas& canvas) {
  RebuildControls();
  canvas.Clear(kColBackground);
  DrawPage(canvas);
  if (lock_page_open) DrawLockPage(canvas);
  DrawStatusBar(canvas);
  if (list.open) list.Draw(canvas);
  if (help_open) DrawHelp(canvas);
  if (recording_open) DrawRecordingOverlay(canvas);
  if (!confirm_prompt.empty()) DrawConfirmDialog(canvas);
  // The footer names the keys of whatever is on top, so it is drawn above
  // the overlays' dimming, never under it.
  DrawHints(canvas);
  DrawMessage(canvas);
}

uint32_t App::PageTagColour() {
  switch (page) {
    case kVoice: return TrackColour(selected_voice);
    case kSong: return kColSongCyan;
    case kMix: return kColMixerWhite;
    case kFx: return kColEffectsPink;
    case kMarbles: return kColMarblesBlue;
    case kImage: return kColImageOrange;
    case kScale: return kColScaleGreen;
    case kMod: return ModPluginLoaded() ? ModPluginAccent() : kColAmber;
    default: return kColAmber;
  }
}

std::string App::StatusTitle() {
  std::string title = "FENTROLA // ";
  if (page == kVoice || page == kSeq) {
    char text[64];
    std::snprintf(text, sizeof(text), "V%d ", selected_voice + 1);
    return title + text + TrackName(selected_voice);
  }
  return title + FieldText(project->name);
}

std::vector<App::StatusBox> App::StatusBoxes() {
  std::vector<StatusBox> boxes;
  char text[64];
  float load = engine->cpu_load.load(std::memory_order_relaxed);
  if (!std::isfinite(load)) load = 0.0f;
  load = std::clamp(load, 0.0f, 99.0f);
  std::snprintf(text, sizeof(text), "CPU %d%%", static_cast<int>(load * 100.0f));
  boxes.push_back({text, kColBox, load > 0.85f ? kColRed : kColDimText});

  const bool ports = midi && midi->port_count.load(std::memory_order_relaxed) > 0;
  if (engine->midi_lamp.load(std::memory_order_relaxed) > 0) {
    boxes.push_back({ports ? "MIDI" : "MIDI -", kColGreen, kColBackground});
  } else {
    boxes.push_back({ports ? "MIDI" : "MIDI -", kColBox, ports ? kColText : kColDimText});
  }

  if (recorder && recorder->recording.load(std::memory_order_relaxed)) {
    const uint64_t seconds = recorder->frames.load(std::memory_order_relaxed) / 48000u;
    std::snprintf(text, sizeof(text), "REC %02d:%02d", static_cast<int>(seconds / 60),
                  static_cast<int>(seconds % 60));
    const bool dim = running_time - std::floor(running_time) >= 0.6f;  // a blink
    boxes.push_back({text, dim ? Darken(kColRed, 0.5f) : kColRed, 0xFFFFFFFFu});
  }

  if (engine->live_record.load(std::memory_order_relaxed)) {
    boxes.push_back({"LIVE REC", kColLockAmber, kColBackground});
  }

  std::snprintf(text, sizeof(text), "%.1f BPM%s", static_cast<double>(engine->block_bpm.load(std::memory_order_relaxed)),
                engine->external_clock.load(std::memory_order_relaxed) ? " EXT" : "");
  boxes.push_back({text, kColBox, kColAmber});

  if (SharedLoad(project->song_mode) != 0) {
    std::snprintf(text, sizeof(text), "SONG %02d", ShownSongPlace().row + 1);
    boxes.push_back({text, kColBox, kColSongCyan});
  } else {
    std::snprintf(text, sizeof(text), "PAT %02d%s",
                  engine->current_pattern.load(std::memory_order_relaxed) + 1,
                  engine->queued_pattern.load(std::memory_order_relaxed) >= 0 ? ">" : "");
    boxes.push_back({text, kColBox, kColText});
  }
  return boxes;
}

void App::DrawStatusBar(Canvas& canvas) {
  canvas.FillRect(kColBar, 0, 0, 640, 26, 1.0f);
  canvas.Line(kColLine, 0, 26, 640, 26, 1.0f, 1.0f);

  const std::string name = PageName(page);
  const float tag_w = canvas.MeasureText(kFontMono, name, 10);
  canvas.FillRoundRect(PageTagColour(), 8, 5, tag_w + 10, 16, 3, 1.0f);
  canvas.DrawText(kFontMono, name, kColBackground, kAlignLeft, 10, 13, 7, 1.0f);
  // A message takes the title's place (see DrawMessage); the title comes
  // back as it fades.
  const float title_alpha = message.empty() ? 1.0f : 1.0f - MessageAlpha();
  if (title_alpha > 0.0f) canvas.DrawText(kFontMono, StatusTitle(), kColText, kAlignLeft, 11, tag_w + 26, 6, title_alpha);

  float right = 632.0f;
  for (const StatusBox& box : StatusBoxes()) {
    const float w = canvas.MeasureText(kFontMono, box.text, 10) + 10.0f;
    const float x = right - w;
    canvas.FillRoundRect(box.fill, x, 5, w, 16, 3, 1.0f);
    canvas.DrawText(kFontMono, box.text, box.text_colour, kAlignLeft, 10, x + 5, 7, 1.0f);
    right = x - 5.0f;
  }
  const float b = right + 5.0f;  // left edge of the last box
  if (engine->playing.load(std::memory_order_relaxed)) {
    const float tri[8] = {b - 19, 7, b - 9, 13, b - 19, 19, b - 19, 7};
    canvas.Polyline(tri, 4, kColGreen, 2.0f, 1.0f);
  } else {
    canvas.FillRect(kColDimText, b - 18, 8, 9, 9, 1.0f);
  }
}

bool App::HelpHintShown() const {
  return confirm_prompt.empty() && !help_open && !list.open && !recording_open;
}

void App::DrawHints(Canvas& canvas) {
  canvas.FillRect(kColBar, 0, 456, 640, 24, 1.0f);
  canvas.Line(kColLine, 0, 456, 640, 456, 1.0f, 1.0f);
  float x = 8.0f;
  for (const auto& [key, action] : HintPairs()) {
    const float kw = canvas.MeasureText(kFontMono, key, 9);
    canvas.FillRoundRect(kColBox, x, 461, kw + 10, 15, 3, 1.0f);
    canvas.DrawText(kFontMono, key, kColText, kAlignLeft, 9, x + 5, 463, 1.0f);
    const float aw = canvas.DrawText(kFontMono, action, kColDimText, kAlignLeft, 9, x + 14 + kw, 463, 1.0f);
    x += 14 + kw + aw + 12;
  }
  if (HelpHintShown()) {
    const float s = canvas.MeasureText(kFontMono, "SELECT", 9);
    const float h = canvas.MeasureText(kFontMono, "HELP", 9);
    canvas.FillRoundRect(kColMarblesBlue, 618 - s - h, 461, s + 10, 15, 3, 1.0f);
    canvas.DrawText(kFontMono, "SELECT", kColBackground, kAlignLeft, 9, 623 - s - h, 463, 1.0f);
    canvas.DrawText(kFontMono, "HELP", kColText, kAlignLeft, 9, 632 - h, 463, 1.0f);
  }
}

void App::DrawConfirmDialog(Canvas& canvas) {
  canvas.FillRect(kColBackground, 0, 0, 640, 480, 0.6f);
  canvas.FillRoundRect(kColPanel, 110, 170, 420, 110, 6, 1.0f);
  canvas.StrokeRoundRect(kColAmber, 110, 170, 420, 110, 6, 1.6f, 1.0f);
  // One line, never wrapped: a long one (a failure with its reason) is set
  // smaller so that it stays inside the panel.
  const float width = canvas.MeasureText(kFontSemiBold, confirm_prompt, 16);
  const float size = width > 396.0f ? 16.0f * 396.0f / width : 16.0f;
  canvas.DrawText(kFontSemiBold, confirm_prompt, kColText, kAlignCentre, size, 320, 192, 1.0f);
  canvas.DrawText(kFontMono, "A: " + confirm_yes + "     B: " + confirm_no, kColDimText, kAlignCentre, 11,
                  320, 236, 1.0f);
}

namespace {

// A message of several parts on two lines: split after one of its " - ",
// ", " or " + " (the mark ends the first line), where the longer line comes
// out shortest at size. The first line, a blank and the second give the
// message back. False for a message with no such place.
struct TwoLines {
  std::string first, second;
  float width = 0.0f;  // of the longer line
};

bool SplitInTwo(Canvas& canvas, const std::string& text, float size, TwoLines& out) {
  bool found = false;
  for (const std::string separator : {" - ", ", ", " + "}) {
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, at + 1)) {
      const size_t cut = at + separator.size() - 1;  // the blank after the mark
      TwoLines lines{text.substr(0, cut), text.substr(cut + 1), 0.0f};
      lines.width = std::max(canvas.MeasureText(kFontSemiBold, lines.first, size),
                             canvas.MeasureText(kFontSemiBold, lines.second, size));
      if (!found || lines.width < out.width) out = std::move(lines);
      found = true;
    }
  }
  return found;
}

}  // namespace

float App::MessageAlpha() const {
  // It fades out over its last third of a second.
  return message_timer > 0.0f ? std::min(3.0f * message_timer, 1.0f) : 0.0f;
}

// The message sits in the status bar, in the title's place between the page
// tag and the status boxes, so it never hides what the page shows. A long
// one gets a smaller size; one of several parts (the start's news about the
// user's files) too long even then takes two lines, split between its
// parts, so that each part is read whole. Any other too long is shortened
// with a mark, so that the boxes (a running recording above all) stay
// readable.
void App::DrawMessage(Canvas& canvas) {
  if (!(message_timer > 0.0f) || message.empty()) return;
  const float a = MessageAlpha();
  float left = 8.0f + canvas.MeasureText(kFontMono, PageName(page), 10) + 10.0f + 8.0f;
  float right = 632.0f;
  for (const StatusBox& box : StatusBoxes()) right -= canvas.MeasureText(kFontMono, box.text, 10) + 15.0f;
  right -= 24.0f;  // the transport mark
  float size = 12.0f, w = canvas.MeasureText(kFontSemiBold, message, size);
  while (w + 24.0f > right - left && size > 9.0f) w = canvas.MeasureText(kFontSemiBold, message, size -= 1.0f);
  if (w + 24.0f > right - left) {
    // Two lines fill the bar's height at size 10; 8 is the least that reads.
    TwoLines lines;
    for (float two = 10.0f; two >= 8.0f; two -= 1.0f) {
      if (!SplitInTwo(canvas, message, two, lines) || lines.width + 24.0f > right - left) continue;
      const float box_w = lines.width + 24.0f;
      const float x = std::max(left, (left + right) / 2 - box_w / 2);
      const float top = 12.5f - two - 0.5f;  // the pair centred in the bar
      canvas.FillRoundRect(kColAmber, x, 1, box_w, 24, 5, a);
      canvas.DrawText(kFontSemiBold, lines.first, kColBackground, kAlignCentre, two, x + box_w / 2, top, a);
      canvas.DrawText(kFontSemiBold, lines.second, kColBackground, kAlignCentre, two, x + box_w / 2, top + two + 1.0f,
                      a);
      return;
    }
  }
  std::string shown = message;
  if (w + 24.0f > right - left) {
    const float room = right - left - 24.0f;
    shown.clear();
    // A file's name gives way first: what happened to it is the news.
    if (message_name_size > 0 && message_name_at + message_name_size <= message.size()) {
      const std::string before = message.substr(0, message_name_at);
      const std::string after = message.substr(message_name_at + message_name_size);
      const float name_room = room - canvas.MeasureText(kFontSemiBold, before + after, size);
      if (name_room >= canvas.MeasureText(kFontSemiBold, "WWW.", size)) {
        shown = before + FitTextWithDot(canvas, kFontSemiBold, message.substr(message_name_at, message_name_size),
                                        size, name_room) + after;
        if (canvas.MeasureText(kFontSemiBold, shown, size) > room) shown.clear();
      }
    }
    if (shown.empty()) shown = FitTextWithDot(canvas, kFontSemiBold, message, size, room);
    w = canvas.MeasureText(kFontSemiBold, shown, size);
  }
  const float x = std::max(left, (left + right) / 2 - (w + 24.0f) / 2);
  canvas.FillRoundRect(kColAmber, x, 3, w + 24.0f, 20, 5, a);
  canvas.DrawText(kFontSemiBold, shown, kColBackground, kAlignCentre, size, x + (w + 24.0f) / 2, 4 + (12.0f - size) / 2, a);
}

}  // namespace fent
