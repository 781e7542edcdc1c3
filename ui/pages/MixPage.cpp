// The MIX page: a channel strip per voice (pan, three post-fader sends, the
// level fader with its meter, mute and solo), a placeholder for a voice that
// is only part of a wider module, and a column with the effect returns and
// the master fader with its stereo meters. Value changes belong to the
// generic adjust and click handlers (mixer cells).
//
// Main thread. Mixer values are written whole by the interface and by MIDI
// control changes on the audio thread; meters and the last rendered knob
// values are plain floats the audio thread writes (read with SharedLoad).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/fx/FxRegistry.h"
#include "core/project/SharedValue.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/pages/MixStrip.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

constexpr uint32_t kSendColours[3] = {0xFFFF7AD9u, 0xFF7CC4FFu, 0xFF9CFF57u};
constexpr float kStripWidth = 51.5f;
constexpr float kFaderTravel = 156.0f;

float Unit(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

const ParamDesc kPanDesc{"PAN", "PAN", kParamBipolar, 0.5f, 0, nullptr};
const ParamDesc kSendDesc{"SEND", "SEND", kParamPercent, 0.0f, 0, nullptr};
const ParamDesc kReturnDesc{"RETURN", "RET", kParamPercent, 0.0f, 0, nullptr};

// A meter bar from 378 up, with its faint track.
void Meter(Canvas& canvas, float x, float m, uint32_t colour) {
  const float h = kFaderTravel * std::min(m, 1.0f);
  canvas.FillRect(m > 0.95f ? kColRed : colour, x, 378 - h, 4, h, 0.8f);
  canvas.FillRect(kColTrack, x, 222, 4, kFaderTravel, 0.25f);
}

// Text in at most two lines of the given width, broken between words; a
// word wider than a line, or a third line, is cut with the mark.
std::vector<std::string> TwoLines(Canvas& canvas, const std::string& text, float size, float width) {
  std::vector<std::string> lines(1);
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
    at = space == std::string::npos ? text.size() : space + 1;
    const std::string joined = lines.back().empty() ? word : lines.back() + " " + word;
    if (lines.back().empty() || canvas.MeasureText(kFontMono, joined, size) <= width) {
      lines.back() = joined;
    } else if (lines.size() < 2) {
      lines.push_back(word);
    } else {
      lines.back() = joined;  // cut below
    }
  }
  for (std::string& line : lines) line = FitTextWithDot(canvas, kFontMono, line, size, width);
  return lines;
}

void FaderCap(Canvas& canvas, float left, float line_end, float level, uint32_t colour) {
  const float g = kFaderTravel * level;
  canvas.FillRoundRect(kColBox, left, 372 - g, 24, 12, 3, 1.0f);
  canvas.StrokeRoundRect(colour, left, 372 - g, 24, 12, 3, 1.2f, 1.0f);
  canvas.Line(colour, left + 4, 378 - g, line_end, 378 - g, 1.2f, 1.0f);
}

}  // namespace

MixStripInfo MixStripOf(App& app, int v) {
  MixStripInfo s;
  s.colour_voice = v;
  AudioEngine* engine = app.engine;
  if (!engine || v < 0 || v >= kVoiceCount) return s;
  const int r = engine->owner[v];
  if (r >= 0 && r < kVoiceCount) {
    s.owner = r;
    s.colour_voice = r;
    const int j = v - r - 1;
    if (j < 0 || j >= engine->extra_outputs[r]) {
      s.linked = true;
      return s;
    }
    s.output = j;
    Engine* owner = app.VoiceModule(r);
    s.name = owner ? SafeText(owner->ExtraOutputName(j)) : "";
    s.footer = "OUT OF V" + std::to_string(r + 1);
    return s;
  }
  Engine* module = app.VoiceModule(v);
  if (!module) return s;
  s.name = module->IsSampler() ? "SMPL" : SafeText(module->Name());
  float shown[kVoiceParamSlots];
  for (int i = 0; i < kVoiceParamSlots; ++i) shown[i] = SharedLoad(engine->voices[v].shown_params[i]);
  // A sampler whose named file did not load is not an empty one.
  const FileFault fault = app.VoiceSampleFault(v);
  s.footer = fault.Any() ? fault.Word() : module->DisplayText(shown);
  s.footer_whole = fault.Any();
  s.footer_reason = fault.reason;
  return s;
}

void App::LayoutMixPage() {
  for (int v = 0; v < kVoiceCount; ++v) {
    if (MixStripOf(*this, v).linked) continue;
    const float x0 = kStripWidth * static_cast<float>(v);
    // A send takes its knob and the letter under it, the fader the level
    // figure under its travel, so that the focus ring goes round a label
    // rather than through it.
    controls.push_back(MakeControl(x0 + 12, 62, 42, 32, kCtlMixerCell, v, 0));
    controls.push_back(MakeControl(x0 + 12, 103, 42, 35, kCtlMixerCell, v, 1));
    controls.push_back(MakeControl(x0 + 12, 141, 42, 35, kCtlMixerCell, v, 2));
    controls.push_back(MakeControl(x0 + 12, 179, 42, 35, kCtlMixerCell, v, 3));
    controls.push_back(MakeControl(x0 + 12, 216, 42, 173, kCtlMixerCell, v, 4));
    controls.push_back(MakeControl(x0 + 11, 392, 21, 22, kCtlMixerCell, v, 5));
    controls.push_back(MakeControl(x0 + 34, 392, 21, 22, kCtlMixerCell, v, 6));
  }
  for (int p = 0; p < 3; ++p) {
    controls.push_back(MakeControl(530, 62.0f + 46.0f * static_cast<float>(p), 97, 40, kCtlMixerCell, kTrackMixer, p));
  }
  // Below the MASTER title, round the level figure.
  controls.push_back(MakeControl(530, 217, 97, 178, kCtlMixerCell, kTrackMixer, 3));
}

void App::DrawMixPage(Canvas& canvas) {
  if (!engine) return;
  auto text = [&canvas](int font, const std::string& s, uint32_t c, int align, float size, float x, float y) {
    canvas.DrawText(font, s, c, align, size, x, y, 1.0f);
  };
  bool any_solo = false;
  for (int v = 0; v < kVoiceCount; ++v) any_solo |= SharedLoad(project->mixer[v].solo) != 0;

  for (int v = 0; v < kVoiceCount; ++v) {
    const float x0 = kStripWidth * static_cast<float>(v);
    const float cx = x0 + 33;
    const MixStripInfo strip = MixStripOf(*this, v);
    const std::string number = std::to_string(v + 1);
    if (strip.linked) {
      const uint32_t g = TrackColour(strip.owner);
      DrawFramedPanel(canvas, 0, false, x0 + 8, 32, 48.5f, 420);
      text(kFontSemiBold, number, ScaleColour(g, 0.6f), kAlignLeft, 11, x0 + 13, 36);
      canvas.FillRoundRect(ScaleColour(g, 0.08f), x0 + 12, 60, 40.5f, 384, 4, 1.0f);
      text(kFontMono, "LINKED", kColDimText, kAlignCentre, 8, cx, 200);
      text(kFontMono, "TO V" + std::to_string(strip.owner + 1), ScaleColour(g, 0.8f), kAlignCentre, 8, cx, 214);
      continue;
    }
    const MixerStrip& m = project->mixer[v];
    const bool muted = SharedLoad(m.mute) != 0;
    const bool soloed = SharedLoad(m.solo) != 0;
    const bool audible = !muted && (!any_solo || soloed);
    const uint32_t g = TrackColour(strip.colour_voice);
    DrawFramedPanel(canvas, v == selected_voice ? g : 0, false, x0 + 8, 32, 48.5f, 420);
    text(kFontSemiBold, number, g, kAlignLeft, 11, x0 + 13, 36);

    // The name takes the room right of the strip's number, shrinks no
    // further than 7 (smaller is unreadable), and sits on the same baseline
    // as the other names whatever its size.
    const float room = 52.5f - (13.0f + canvas.MeasureText(kFontSemiBold, number, 11) + 3.0f);
    const float size = FittingTextSize(canvas, kFontMono, strip.name, {8.0f, 7.5f, 7.0f}, 7.0f, room);
    // A plug-in's name may be longer than any built-in one, and in any script.
    const std::string name = FitTextWithDot(canvas, kFontMono, strip.name, size, room);
    text(kFontMono, name, audible ? kColText : kColDimText, kAlignRight, size, x0 + 52.5f, 38.0f + 0.8f * (8.0f - size));

    text(kFontMono, "PAN", kColDimText, kAlignCentre, 7.5f, cx, 50);
    const float pan = Unit(SharedLoad(m.pan));
    DrawKnob(canvas, kPanDesc, g, false, cx, 78, 11, pan, pan);
    static const char* const kLetters[3] = {"A", "B", "C"};
    for (int k = 0; k < 3; ++k) {
      const float y = 117.0f + 38.0f * static_cast<float>(k);
      const float send = Unit(SharedLoad(m.send[k]));
      DrawKnob(canvas, kSendDesc, kSendColours[k], false, cx, y, 10, send, send);
      text(kFontMono, kLetters[k], kColDimText, kAlignCentre, 7.5f, cx, y + 12);
    }

    canvas.FillRoundRect(kColBackground, x0 + 23, 222, 4, kFaderTravel, 2, 1.0f);
    const float meter = audible ? std::max(SharedLoad(engine->voices[v].meter), 0.0f) : 0.0f;
    Meter(canvas, cx, std::isfinite(meter) ? meter : 0.0f, g);
    const float level = Unit(SharedLoad(m.level));
    FaderCap(canvas, x0 + 13, cx, level, g);
    text(kFontMono, std::to_string(std::lround(level * 100.0f)), kColDimText, kAlignCentre, 8, cx, 380);

    canvas.FillRoundRect(muted ? kColRed : kColBox, x0 + 11, 392, 21, 22, 3, 1.0f);
    text(kFontSemiBold, "M", muted ? 0xFFFFFFFFu : kColDimText, kAlignCentre, 10, x0 + 21.5f, 396);
    canvas.FillRoundRect(soloed ? kColAmber : kColBox, x0 + 34, 392, 21, 22, 3, 1.0f);
    text(kFontSemiBold, "S", soloed ? kColBackground : kColDimText, kAlignCentre, 10, x0 + 44.5f, 396);

    // A word that says why a sampler plays nothing is read whole: it
    // shrinks where a display text would be cut.
    const float footer_size =
        strip.footer_whole ? FittingTextSize(canvas, kFontMono, strip.footer, {7.5f, 7.0f, 6.5f}, 6.5f, 43.5f) : 7.5f;
    const std::string footer = FitTextWithDot(canvas, kFontMono, strip.footer, footer_size, 43.5f);
    text(kFontMono, footer, ScaleColour(g, 0.8f), kAlignCentre, footer_size, cx, 424.0f + 0.8f * (7.5f - footer_size));
    // What is wrong with an unreadable sample, in the strip's foot.
    if (!strip.footer_reason.empty()) {
      const std::vector<std::string> why = TwoLines(canvas, strip.footer_reason, 6.5f, 43.5f);
      for (size_t k = 0; k < why.size(); ++k) {
        text(kFontMono, why[k], kColDimText, kAlignCentre, 6.5f, cx, 433.0f + 8.0f * static_cast<float>(k));
      }
    }
  }

  // Returns and master.
  DrawFramedPanel(canvas, kColMixerWhite, false, 524, 32, 108, 420);
  text(kFontSemiBold, "RETURNS", kColText, kAlignLeft, 11, 530, 36);
  static const char* const kSlotNames[3] = {"A ", "B ", "C "};
  for (int j = 0; j < kFxSlotCount; ++j) {
    const float y = 62.0f + 46.0f * static_cast<float>(j);
    const uint32_t c = kSendColours[j];
    const float r = Unit(SharedLoad(project->returns[j]));
    DrawKnob(canvas, kReturnDesc, c, false, 548, y + 18, 12, r, r);
    const int row = FxIndexOfSlot(project->fx, j);
    const std::string label = kSlotNames[j] + std::string(row >= 0 ? SafeText(FxRegistry()[row].name) : "");
    // As wide as clears the return's focus ring.
    const float size = FittingTextSize(canvas, kFontMono, label, {8.5f, 8.0f, 7.5f, 7.0f}, 6.5f, 59.0f);
    text(kFontMono, label, c, kAlignLeft, size, 566, y + 8);
    float meter = engine->fx_rack.meter[j].load(std::memory_order_relaxed);
    if (!std::isfinite(meter)) meter = 0.0f;
    canvas.FillRect(c, 566, y + 24, 54 * std::clamp(meter, 0.0f, 1.0f), 3, 1.0f);
  }
  text(kFontSemiBold, "MASTER", kColText, kAlignCentre, 11, 578, 202);
  canvas.FillRoundRect(kColBackground, 564, 222, 4, kFaderTravel, 2, 1.0f);
  float meters[2];
  for (int k = 0; k < 2; ++k) {
    meters[k] = SharedLoad(engine->master_meter[k]);
    if (!std::isfinite(meters[k]) || meters[k] < 0.0f) meters[k] = 0.0f;
  }
  Meter(canvas, 574, std::max(meters[0], meters[1]), kColMixerWhite);
  const float master = Unit(SharedLoad(project->master));
  FaderCap(canvas, 554, 574, master, kColMixerWhite);
  for (int k = 0; k < 2; ++k) {
    const float h = kFaderTravel * std::min(meters[k], 1.0f);
    canvas.FillRect(meters[k] > 0.95f ? kColRed : kColGreen, 600.0f + 7.0f * static_cast<float>(k), 378 - h, 4, h,
                    1.0f);
  }
  text(kFontMono, std::to_string(std::lround(master * 100.0f)), kColDimText, kAlignCentre, 8, 578, 386);
  text(kFontMono, "SENDS ARE", kColDimText, kAlignCentre, 8, 578, 406);
  text(kFontMono, "POST-FADER", kColDimText, kAlignCentre, 8, 578, 417);

  if (Control* c = SelectedControl()) {
    uint32_t colour = kColMixerWhite;
    if (c->index >= 0 && c->index < kVoiceCount) colour = TrackColour(MixStripOf(*this, c->index).colour_voice);
    DrawFocusGlow(canvas, *c, colour, held[kA], running_time);
  }
}

}  // namespace fent
