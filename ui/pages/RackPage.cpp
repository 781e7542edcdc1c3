// The RACK page, the home screen: twelve tiles (ten voices, the mixer, the
// effects rack), a transport panel with the master scope and a row of voice
// meters, and a detail panel for the track of the focused tile.
//
// Main thread. Transport values are atomic loads; meters, scopes, flashes and
// the last rendered knob values are plain values the audio thread writes
// whole (read with SharedLoad; a value may be one block old).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "core/fx/FxRack.h"
#include "core/fx/FxRegistry.h"
#include "core/text/NameText.h"
#include "ui/app/App.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/Colour.h"
#include "ui/pages/ModuleIcon.h"

namespace fent {

namespace {

constexpr int kTileCount = 12;
// Six tiles per row at a 65.5 pitch leave 4.5 between tiles; rows start at y 34 and 164, 6 apart
// below a 124-tall tile.
constexpr float kTileW = 61.0f;
constexpr float kTileH = 124.0f;

// Scope samples: non-finite reads as 0, others are held to ±1 so a trace stays inside its band.
float Clamp1(float x) { return std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f; }

// Formats into a 32-byte buffer; longer output is cut short by snprintf.
std::string Format(const char* format, int value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

// Tile k sits in column k % 6, tiles 0 to 5 on the top row; the tile matching rack_tile takes the
// page's focus, so a rebuild keeps the same tile selected.
void App::LayoutRackPage() {
  for (int k = 0; k < kTileCount; ++k) {
    Control c;
    c.x = 8.0f + 65.5f * static_cast<float>(k % 6);
    c.y = k < 6 ? 34.0f : 164.0f;
    c.w = kTileW;
    c.h = kTileH;
    c.type = kCtlRackTile;
    c.index = k;
    if (k == rack_tile) focus[kRack] = static_cast<int>(controls.size());
    controls.push_back(c);
  }
}

void App::DrawRackPage(Canvas& canvas) {
  // Follows the focus before drawing, so the tiles and the detail panel of this frame agree on one
  // tile.
  if (Control* focused = SelectedControl(); focused && focused->type == kCtlRackTile) {
    rack_tile = focused->index;
  }
  const float time = running_time;
  const bool playing = engine && engine->playing.load(std::memory_order_relaxed);
  auto text = [&canvas](int font, const std::string& s, uint32_t colour, int align, float size,
                        float x, float y) {
    canvas.DrawText(font, s, colour, align, size, x, y, 1.0f);
  };
  // Tile indices at or above kVoiceCount are not voices and read as unmuted, without touching the
  // mixer array.
  auto muted = [this](int v) { return v >= 0 && v < kVoiceCount && SharedLoad(project->mixer[v].mute) != 0; };
  auto voice_meter = [this](int v) { return engine ? SharedLoad(engine->voices[v].meter) : 0.0f; };
  auto master_meter = [this](int ch) { return engine ? SharedLoad(engine->master_meter[ch]) : 0.0f; };
  // Effect meters are atomics, read relaxed rather than through SharedLoad.
  auto fx_meter = [this](int s) {
    return engine ? engine->fx_rack.meter[s].load(std::memory_order_relaxed) : 0.0f;
  };

  // Tiles.
  for (const Control& tile : controls) {
    if (tile.type != kCtlRackTile) continue;
    const int k = tile.index;
    const uint32_t colour = TrackColour(k);
    const bool focused = k == rack_tile;
    const float x = tile.x, y = tile.y, w = tile.w, h = tile.h;
    // A voice with an owner is drawn as a linked tile of that owner and skips the normal tile
    // below; the mixer and effects tiles, and any tile without an engine, get -1.
    const int owner = (k < kVoiceCount && engine) ? engine->owner[k] : -1;
    if (owner >= 0) {
      const uint32_t owner_colour = TrackColour(owner);
      canvas.FillRoundRect(kColPanel, x, y, w, h, 6.0f, 1.0f);
      canvas.StrokeRoundRect(ScaleColour(owner_colour, focused ? 0.9f : 0.35f), x, y, w, h, 6.0f,
                             focused ? 2.0f : 1.0f, 1.0f);
      text(kFontMono, Format("%02d", k + 1), kColDimText, kAlignLeft, 10.0f, x + 6.0f, y + 4.0f);
      const uint32_t chain = ScaleColour(owner_colour, 0.7f);
      canvas.StrokeRoundRect(chain, x + w / 2.0f - 17.0f, y + 45.0f, 20.0f, 14.0f, 7.0f, 2.0f, 1.0f);
      canvas.StrokeRoundRect(chain, x + w / 2.0f - 3.0f, y + 45.0f, 20.0f, 14.0f, 7.0f, 2.0f, 1.0f);
      // j counts tiles after the owner, e.g. owner 3 and tile 5 give j = 1; while j is below the
      // owner's extra output count the tile names that output with "OUT OF V4", otherwise it reads
      // LINKED, "PART OF V4".
      const int j = k - owner - 1;
      Engine* owner_module = VoiceModule(owner);
      std::string label = "LINKED";
      uint32_t label_colour = kColDimText;
      const char* second = "PART OF V%d";
      if (owner_module && j < engine->extra_outputs[owner]) {
        label = SafeText(owner_module->ExtraOutputName(j));
        label_colour = owner_colour;
        second = "OUT OF V%d";
      }
      text(kFontSemiBold, label, label_colour, kAlignCentre, 10.5f, x + w / 2.0f, y + 86.0f);
      text(kFontMono, Format(second, owner + 1), ScaleColour(owner_colour, 0.8f), kAlignCentre,
           8.5f, x + w / 2.0f, y + 99.0f);
      continue;
    }
    const bool mute = muted(k);
    uint32_t text_colour;
    if (focused) {
      canvas.FillRoundRect(colour, x, y, w, h, 6.0f, 1.0f);
      text_colour = kColBackground;
    } else {
      canvas.FillRoundRect(kColPanel, x, y, w, h, 6.0f, 1.0f);
      canvas.StrokeRoundRect(ScaleColour(colour, mute ? 0.3f : 0.75f), x, y, w, h, 6.0f, 1.3f, 1.0f);
      text_colour = mute ? kColDimText : kColText;
    }
    text(kFontMono, Format("%02d", k + 1), text_colour, kAlignLeft, 10.0f, x + 6.0f, y + 4.0f);

    // A voice shows its own meter and lamp, the mixer tile the louder master channel and the
    // effects tile the loudest of the three slot meters.
    float level = 0.0f, flash = 0.0f;
    if (k < kVoiceCount) {
      level = voice_meter(k);
      flash = engine ? SharedLoad(engine->voices[k].lamp) : 0.0f;
    } else if (k == kTrackMixer) {
      level = std::max(master_meter(0), master_meter(1));
    } else {
      level = std::max({fx_meter(0), fx_meter(1), fx_meter(2)});
    }
    if (!std::isfinite(level)) level = 0.0f;
    if (!std::isfinite(flash)) flash = 0.0f;
    // Lamp opacity is 0.25 plus 0.75 × min(flash + level, 1), e.g. no flash and level 0.4 give
    // 0.55.
    canvas.FillRect(focused ? kColBackground : colour, x + w - 14.0f, y + 6.0f, 8.0f, 4.0f,
                    0.25f + 0.75f * std::min(flash + level, 1.0f));

    const uint32_t icon = focused ? kColBackground : mute ? ScaleColour(colour, 0.4f) : colour;
    DrawModuleIcon(canvas, k < kVoiceCount ? VoiceModule(k) : nullptr, k, icon, x + w / 2.0f,
                   y + 52.0f, 32.0f, time);

    const std::string name = TrackName(k);
    float size = 7.0f;
    // Largest size from 10.5 down to 7.5 at which the name fits the tile less 6; when none fits it
    // is drawn at 7 regardless.
    for (float candidate : {10.5f, 10.0f, 9.5f, 9.0f, 8.5f, 8.0f, 7.5f}) {
      if (canvas.MeasureText(kFontSemiBold, name, candidate) <= w - 6.0f) {
        size = candidate;
        break;
      }
    }
    text(kFontSemiBold, name, text_colour, kAlignCentre, size, x + w / 2.0f, y + 86.0f);
    if (mute) text(kFontMono, "MUTED", kColRed, kAlignCentre, 8.5f, x + w / 2.0f, y + 99.0f);

    // Full-width track, then a fill proportional to the level held to 0..1.
    canvas.FillRect(focused ? ScaleColour(kColBackground, 0.6f) : kColTrack, x + 6.0f, y + h - 9.0f,
                    w - 12.0f, 3.0f, 1.0f);
    canvas.FillRect(focused ? kColBackground : colour, x + 6.0f, y + h - 9.0f,
                    (w - 12.0f) * std::clamp(level, 0.0f, 1.0f), 3.0f, 1.0f);
  }
  // Drawn after every tile so the glow lies over the neighbours.
  if (Control* focused = SelectedControl()) {
    DrawFocusGlow(canvas, *focused, 0xFFFFFFFFu, held[kA], running_time);
  }

  // Transport panel.
  DrawFramedPanel(canvas, 0, false, 8.0f, 296.0f, 390.0f, 154.0f);
  // The pattern index is 0-based and shown 1-based.
  const int pattern = engine ? engine->current_pattern.load(std::memory_order_relaxed) : 0;
  text(kFontMedium, Format("%02d", pattern + 1), kColDimText, kAlignLeft, 50.0f, 22.0f, 318.0f);
  canvas.Line(kColLine, 96.0f, 312.0f, 96.0f, 380.0f, 1.0f, 1.0f);
  // The longest name the field takes is wider than the panel at this size:
  // it ends in a mark before the border instead of running past it.
  text(kFontSemiBold,
       FitTextWithDot(canvas, kFontSemiBold, FieldText(project->name),
                      20.0f, 398.0f - 8.0f - 108.0f),
       kColText, kAlignLeft, 20.0f, 108.0f, 308.0f);
  {
    const float bpm = SharedLoad(project->bpm);
    const float swing = SharedLoad(project->swing);
    char line[64];
    // BPM rounds to a whole number and swing shows as a percent, e.g. 0.56 as 56%; a non-finite
    // value prints 0.
    std::snprintf(line, sizeof line, "%ld BPM  SWING %ld%%  %s",
                  std::isfinite(bpm) ? std::lround(bpm) : 0L,
                  std::isfinite(swing) ? std::lround(swing * 100.0f) : 0L,
                  playing ? "PLAYING" : "STOPPED");
    text(kFontMono, line, playing ? kColGreen : kColDimText, kAlignLeft, 10.0f, 108.0f, 336.0f);
  }
  {
    // 128 points from every second entry of scope_snapshot, spread over x 108 to 384, ±14 around
    // the baseline at 370.
    float xy[2 * 128];
    for (int i = 0; i < 128; ++i) {
      const float s = engine ? SharedLoad(engine->scope_snapshot[2 * i]) : 0.0f;
      xy[2 * i] = 108.0f + static_cast<float>(i) * 276.0f / 127.0f;
      xy[2 * i + 1] = 370.0f - 14.0f * Clamp1(s);
    }
    canvas.Line(kColTrack, 108.0f, 370.0f, 384.0f, 370.0f, 1.0f, 1.0f);
    canvas.Polyline(xy, 128, kColAmber, 1.2f, 1.0f);
  }
  for (int v = 0; v < kVoiceCount; ++v) {
    // Ten boxes 37.5 apart, each with a meter bar, a label dimmed when muted and the voice's
    // current step.
    const float ox = 37.5f * static_cast<float>(v);
    const uint32_t colour = TrackColour(v);
    canvas.FillRoundRect(kColBox, ox + 16.0f, 404.0f, 34.0f, 30.0f, 4.0f, 1.0f);
    const float meter = voice_meter(v);
    canvas.FillRect(colour, ox + 19.0f, 428.0f, 28.0f * std::clamp(std::isfinite(meter) ? meter : 0.0f, 0.0f, 1.0f),
                    3.0f, 1.0f);
    text(kFontMono, "V" + std::to_string(v + 1), muted(v) ? kColDimText : colour, kAlignCentre, 8.5f,
         ox + 33.0f, 408.0f);
    const int step = engine ? engine->voice_step[v].load(std::memory_order_relaxed) : -1;
    // The idle dash is one thin stroke: in the dim colour it never reads.
    const bool counting = playing && step >= 0;
    // Steps show 1-based while playing; stopped, or with a negative step, the box shows "--".
    text(kFontMono, counting ? Format("%02d", step + 1) : std::string("--"), counting ? kColDimText : kColText,
         kAlignCentre, 8.0f, ox + 33.0f, 417.0f);
  }

  // Detail panel.
  const int s = std::clamp(rack_tile, 0, kTileCount - 1);
  const uint32_t colour = TrackColour(s);
  // Only voice tiles have a module; the mixer and effects tiles draw their icon from the track
  // index alone.
  Engine* module = s < kVoiceCount ? VoiceModule(s) : nullptr;
  DrawFramedPanel(canvas, colour, true, 406.0f, 34.0f, 226.0f, 416.0f);
  text(kFontMono, Format("MODULE %02d", s + 1), colour, kAlignLeft, 10.0f, 418.0f, 42.0f);
  // The mixer and effects tiles both judge ACTIVE by the left master channel; the tag shows above
  // 0.01.
  const float level = s < kVoiceCount ? voice_meter(s) : master_meter(0);
  if (level > 0.01f) {
    DrawTag(canvas, "ACTIVE", kColGreen, kColBackground, 560.0f, 40.0f, 9.0f);
  } else {
    DrawTag(canvas, "READY", kColBox, kColDimText, 560.0f, 40.0f, 9.0f);
  }
  canvas.Circle(kColLine, 519.0f, 150.0f, 64.0f, 1.0f, 1.0f);
  canvas.Arc(colour, 519.0f, 150.0f, 74.0f, 0.6f * time - 0.9f, 0.6f * time + 0.9f, 2.0f, 1.0f);
  DrawModuleIcon(canvas, module, s, colour, 519.0f, 150.0f, 86.0f, time);
  canvas.Line(ScaleColour(colour, 0.5f), 470.0f, 230.0f, 568.0f, 230.0f, 1.0f, 1.0f);
  text(kFontSemiBold, TrackName(s), kColText, kAlignLeft, 26.0f, 418.0f, 246.0f);

  // Subtitle and text depend on the tile: a voice's module gives both, empty without one; the
  // mixer has fixed text; the effects tile joins its slots' effect names with " / ".
  std::string subtitle, description;
  if (s < kVoiceCount) {
    if (module) {
      subtitle = SafeText(module->Subtitle());
      description = SafeText(module->Description());
    }
  } else if (s == kTrackMixer) {
    subtitle = "10 CHANNELS + 3 SENDS";
    description = "LEVEL, PAN, MUTE, SOLO AND THREE\nFX SENDS PER VOICE";
  } else {
    for (int slot = 0; slot < kFxSlotCount; ++slot) {
      if (slot > 0) subtitle += " / ";
      subtitle += SafeText(FxRegistry()[FxIndexOfSlot(project->fx, slot)].name);
    }
    description = "THREE SEND SLOTS. A ON A SLOT NAME\nPICKS ANY EFFECT MODULE";
  }
  DrawTag(canvas, subtitle, colour, kColBackground, 418.0f, 280.0f, 9.0f);
  {
    size_t start = 0;
    for (int n = 0; start <= description.size(); ++n) {
      size_t end = description.find('\n', start);
      if (end == std::string::npos) end = description.size();
      text(kFontMono, description.substr(start, end - start), kColDimText, kAlignLeft, 9.5f, 418.0f,
           304.0f + 13.0f * static_cast<float>(n));
      start = end + 1;
    }
  }
  if (s < kVoiceCount) {
    text(kFontMono, "MODEL", kColDimText, kAlignLeft, 9.0f, 418.0f, 340.0f);
    if (module && engine) {
      float shown[kVoiceParamSlots];
      // The last rendered knob values, which DisplayText turns into the model line.
      for (int i = 0; i < kVoiceParamSlots; ++i) shown[i] = SharedLoad(engine->voices[s].shown_params[i]);
      // A sampler whose named file did not load is not an empty one; an
      // unreadable file's reason stands beside the MODEL label.
      const FileFault fault = VoiceSampleFault(s);
      // Any sample fault replaces the model text with SAMPLE and the fault's word.
      const std::string model = fault.Any() ? "SAMPLE " + fault.Word() : module->DisplayText(shown);
      text(kFontSemiBold, model, colour, kAlignLeft, 13.0f, 418.0f, 351.0f);
      if (fault.kind == FileFault::kUnreadable) {
        // The reason ends right-aligned at 622 and is fitted, with a dot if cut, into the gap from
        // the MODEL label plus 8 to 622.
        const float left = 418.0f + canvas.MeasureText(kFontMono, "MODEL", 9.0f) + 8.0f;
        text(kFontMono, FitTextWithDot(canvas, kFontMono, "(" + fault.reason + ")", 9.0f, 622.0f - left), kColDimText,
             kAlignRight, 9.0f, 622.0f, 340.0f);
      }
    }
    canvas.FillRoundRect(kColBackground, 414.0f, 376.0f, 210.0f, 44.0f, 4.0f, 1.0f);
    float xy[2 * kVoiceScopePoints];
    for (int i = 0; i < kVoiceScopePoints; ++i) {
      const float v = engine ? SharedLoad(engine->voices[s].scope[i]) : 0.0f;
      // Voice scope points are spaced 202 / 127 apart from x 418, ±18 around the middle line at
      // 398.
      xy[2 * i] = 418.0f + static_cast<float>(i) * 202.0f / 127.0f;
      xy[2 * i + 1] = 398.0f - 18.0f * Clamp1(v);
    }
    canvas.Polyline(xy, kVoiceScopePoints, colour, 1.2f, 1.0f);
  }
  // Voice tiles list three button actions; the mixer and effects tiles only open.
  text(kFontMono, s < kVoiceCount ? "A: OPEN   Y: PLAY   X: MUTE" : "A: OPEN", kColDimText,
       kAlignLeft, 9.5f, 418.0f, 428.0f);
}

}  // namespace fent
