// The VOICE page: the selected voice's module header and chooser, its kit
// lane tabs, its knobs and the seven common knobs, a detail panel for the
// focused element with the output scope and the amplitude envelope, and the
// grid of its four modulation routes. A module may restyle the page and
// paint its own panel behind the knobs.
//
// Main thread. The playing flag is an atomic load; live values, flashes,
// locks in force, route outputs and phases, scopes and the marbles rings are
// plain values the audio thread writes whole (read with SharedLoad; a value
// may be one block old).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/engine/LfoRoutes.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"
#include "ui/app/App.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/LfoShapes.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/Colour.h"
#include "ui/pages/ModuleIcon.h"
#include "ui/pages/ParamDisplayName.h"
#include "ui/pages/ParamKnob.h"

namespace fent {

namespace {

// Each route row has seven cells (SHAPE to PHASE) at these x positions and widths. LayoutVoicePage
// places the focus cells from these tables and DrawVoicePage places the headings and texts from
// them, so the two line up. For example, the DESTINATION cell starts at 418 and is 116 wide,
// ending at 534, before TRIG at 542.
constexpr float kRouteColumnX[7] = {130, 204, 270, 322, 418, 542, 586};
constexpr float kRouteColumnW[7] = {66, 58, 44, 88, 116, 36, 36};
constexpr const char* kRouteColumnNames[7] = {"SHAPE", "RATE",  "SYNC", "DEPTH",
                                              "DESTINATION", "TRIG", "PHASE"};

// Non-finite input maps to 0, because std::clamp alone would pass a NaN through to the drawing
// coordinates.
float Unit(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }
// Wraps into 0..1 for negative values as well: -0.25 gives 0.75. This keeps phase + t on one
// cycle.
float Frac(float x) { return x - std::floor(x); }

// The loaded picture's grey along band b's middle row at t (0..1 across),
// as -0.9..0.9; 0 without a picture.
float ImageBandPreview(const AudioEngine& engine, int b, float t) {
  const ImageScan& scan = engine.image_scan;
  const int w = scan.thumbnail_width, h = scan.thumbnail_height;
  // Without a loaded picture, or with a thumbnail smaller than width × height, the preview is
  // flat. This guards the index read below.
  if (!scan.loaded || w < 1 || h < 1 || scan.thumbnail.size() < static_cast<size_t>(w) * h) return 0.0f;
  // t = 1 lands on the last column: with a width of 64 it gives x = 63.
  const int x = std::clamp(static_cast<int>(t * static_cast<float>(w - 1)), 0, w - 1);
  // Bands are tenths of the height, read at their middle row: band 0 sits at 5 % and band 3 at 35
  // %. With a height of 40, band 3 reads row 14.
  const int y = std::clamp(static_cast<int>((0.05f + 0.1f * static_cast<float>(b)) * static_cast<float>(h)), 0, h - 1);
  // Maps grey 0..255 onto -0.9..0.9: 0 gives -0.9, 255 gives 0.9, and 128 gives about 0.
  return static_cast<float>(scan.thumbnail[static_cast<size_t>(y) * w + x]) / 255.0f * 1.8f - 0.9f;
}

// Where the image scanner's scan line is (0..1).
float ImageScanPosition(const AudioEngine& engine) {
  return Unit(SharedLoad(engine.image_scan.scan_position));
}

}  // namespace

// The controls are pushed in this order: the chooser, an optional name box, the knobs (or lane
// tabs and lane knobs), the common knobs and the route cells. DrawVoicePage walks this same list,
// so a knob or tab is drawn only where a control was laid out for it.
void App::LayoutVoicePage() {
  // Clamping keeps an out-of-range selected_voice from indexing past the voice arrays here and in
  // the drawing code.
  const int v = std::clamp(selected_voice, 0, kVoiceCount - 1);
  Engine* module = VoiceModule(v);
  const int count = ModuleParamCount(module);
  const int subs = ModuleSubtrackCount(module);

  controls.push_back(MakeControl(14, 36, 206, 40, kCtlModuleChooser, 0));
  // Only the first list-kind parameter gets a name-box control. Its rectangle is the box
  // DrawVoicePage fills at 226,40, so focusing the box focuses that parameter.
  for (int i = 0; i < count; ++i) {
    if (VoiceKnobDesc(v, i).kind == kParamList) {
      controls.push_back(MakeControl(226, 40, 222, 32, kCtlModuleName, i));
      break;
    }
  }
  // Down to below the value, so that the focus ring clears it.
  auto knob_rect = [](int j, float top) {
    return MakeControl(16.0f + 72.0f * static_cast<float>(j % 6), top + 64.0f * static_cast<float>(j / 6),
                68, 61, kCtlNone, 0);
  };
  // Without subtracks every module parameter gets a knob from y 82. For example, 18 parameters
  // fill three rows ending at 82 + 128 + 61 = 271, above the common row at 280.
  if (subs < 1) {
    for (int j = 0; j < count; ++j) {
      Control c = knob_rect(j, 82.0f);
      c.type = kCtlVoiceKnob;
      c.index = j;
      controls.push_back(c);
    }
  } else {
    // When the module has parameters of its own, a KIT tab with index -1 comes first. Lane tabs
    // then take indices 0 and up, since index = j - own_tab.
    const int own_tab = count > 0 ? 1 : 0;
    const int tabs = std::min(subs, kLaneCount) + own_tab;
    // The tabs share 432 px. Four lanes plus KIT make five tabs of 86.4 px each, drawn 83.4 px
    // wide with a 3 px gap.
    const float u = 432.0f / static_cast<float>(tabs);
    for (int j = 0; j < tabs; ++j) {
      controls.push_back(MakeControl(15.0f + u * static_cast<float>(j), 80, u - 3.0f, 20, kCtlLaneSelector,
                              j - own_tab));
    }
    // A negative lane means the KIT view. Only the first 12 module parameters get knobs there (two
    // rows from y 106); any beyond that have none in this view.
    const int l = SelectedLane(v);
    if (l < 0) {
      for (int j = 0; j < std::min(count, 12); ++j) {
        Control c = knob_rect(j, 106.0f);
        c.type = kCtlVoiceKnob;
        c.index = j;
        controls.push_back(c);
      }
    } else {
      // The lane's knob count is capped at kSubtrackParamSlots, the per-lane storage that
      // sub_values and sub_params are indexed by when drawn.
      const int lane_knobs = std::min(ModuleSubtrackParamCount(module, l), kSubtrackParamSlots);
      for (int j = 0; j < lane_knobs; ++j) {
        Control c = knob_rect(j, 106.0f);
        c.type = kCtlLaneKnob;
        c.index = j;
        controls.push_back(c);
      }
    }
  }
  // Common knobs take indices count + j, so VoiceKnobDesc and params.values reach them right after
  // the module's own parameters.
  for (int j = 0; j < kCommonVoiceParamCount; ++j) {
    controls.push_back(MakeControl(16.0f + 62.0f * static_cast<float>(j), 280, 58, 48, kCtlVoiceKnob, count + j));
  }
  // Each cell carries its route k as the index and its column c as the param. Row k sits at y 356
  // + 24k.
  for (int k = 0; k < kRouteCount; ++k) {
    for (int c = 0; c < 7; ++c) {
      controls.push_back(MakeControl(kRouteColumnX[c], 356.0f + 24.0f * static_cast<float>(k),
                              kRouteColumnW[c], 21, kCtlLfoCell, k, c));
    }
  }
}

void App::DrawVoicePage(Canvas& canvas) {
  // Without an engine nothing is drawn: every live value below comes from it.
  if (!engine) return;
  const int v = std::clamp(selected_voice, 0, kVoiceCount - 1);
  Engine* module = VoiceModule(v);
  VoiceState& vs = engine->voices[v];
  VoiceParams& params = project->voice[v];
  const uint32_t colour = TrackColour(v);
  const ResolvedPageStyle style =
      ResolvePageStyle(module ? module->PageStyle() : PageStyle{{0, 0, 0, 0, 0}, 0, 2});
  const int count = ModuleParamCount(module);
  const int subs = ModuleSubtrackCount(module);
  const int l = SelectedLane(v);
  const float time = running_time;
  // The playing flag only decides whether p-locks are shown. A stopped sequencer draws stored
  // values.
  const bool playing = engine->playing.load(std::memory_order_relaxed);
  // One snapshot of the shown parameters feeds the module panel, the knobs and the detail panel,
  // so all of them show the same block.
  float live[kVoiceParamSlots];
  for (int i = 0; i < kVoiceParamSlots; ++i) live[i] = SharedLoad(vs.shown_params[i]);
  auto text = [&canvas](int font, const std::string& s, uint32_t c, int align, float size, float x,
                        float y) { canvas.DrawText(font, s, c, align, size, x, y, 1.0f); };
  // Lanes outside 0..kLaneCount, such as the KIT tab's -1, have no lamp and read 0.
  auto lane_flash = [&vs](int lane) {
    return lane >= 0 && lane < kLaneCount ? Unit(SharedLoad(vs.lane_lamps[lane])) : 0.0f;
  };
  Control* focused = SelectedControl();

  // Module area.
  DrawFramedPanel(canvas, colour, false, 8, 32, 450, 300);
  if (style.styled) canvas.FillRoundRect(style.panel_colour, 9, 33, 448, 298, 6, 1.0f);
  canvas.FillRect(colour, 9, 33, 448, 3, 1.0f);
  if (module) {
    // The module's own painting is clipped to the panel's interior and done before the icon and
    // texts, so those are drawn on top of it.
    canvas.PushClip(9, 33, 448, 298);
    CanvasPainter painter(&canvas, time);
    module->DrawPanel(painter, live, 8, 32, 450, 300);
    canvas.PopClip();
  }
  DrawModuleIcon(canvas, module, v, colour, 32, 56, 30, time);
  text(kFontSemiBold, TrackName(v), style.text_colour, kAlignLeft, 22, 54, 38);
  if (focused && focused->type == kCtlModuleChooser) {
    // In the subtitle's place, clear of the name above and the focus ring below.
    canvas.FillRoundRect(colour, 54, 63, 160, 12, 3, 1.0f);
    text(kFontMono, "A: CHOOSE A MODULE", kColBackground, kAlignCentre, 8, 134, 64.5f);
  } else {
    // The subtitle reads as "V3  " followed by the module's subtitle, or just the voice number
    // without a module.
    text(kFontMono, "V" + std::to_string(v + 1) + "  " + (module ? SafeText(module->Subtitle()) : ""),
         style.dim_colour, kAlignLeft, 9, 56, 64);
  }
  canvas.FillRoundRect(kColBackground, 226, 40, 222, 32, 4, 1.0f);
  canvas.StrokeRoundRect(ScaleColour(colour, 0.7f), 226, 40, 222, 32, 4, 1.0f, 1.0f);
  {
    std::string box;
    // With a kit lane selected the box names that lane. Otherwise it shows the module's display
    // text for the current live values.
    if (module) box = subs > 0 && l >= 0 ? SafeText(module->SubtrackName(l)) : module->DisplayText(live);
    // A sampler whose named file did not load is not an empty one.
    if (const FileFault fault = VoiceSampleFault(v); fault.Any()) box = "SAMPLE " + fault.Word();
    // Clear of the box's edges and of the lamp at its right end.
    text(kFontSemiBold, FitTextWithDot(canvas, kFontSemiBold, box, 15, 190.0f), colour, kAlignCentre, 15, 337, 46);
  }
  {
    // The lamp glows at alpha 0.2 when idle and 1.0 at full flash. In a kit lane view it follows
    // the selected lane's lamp instead of the voice's.
    const float f = subs > 0 && l >= 0 ? lane_flash(l) : Unit(SharedLoad(vs.lamp));
    canvas.FillCircle(colour, 438, 56, 3.5f, 0.2f + 0.8f * f);
  }

  for (const Control& c : controls) {
    if (c.type == kCtlLaneSelector) {
      const int i = c.index;
      const bool selected = i == l;
      const float flash = i >= 0 ? lane_flash(i) : 0.0f;
      // The selected tab is filled with the track colour. Others mix the cell colour toward it by
      // 0.15 + 0.5 × flash, so a lane at full flash sits at 0.65.
      canvas.FillRoundRect(selected ? colour : MixColour(style.cell_colour, colour, 0.15f + 0.5f * flash),
                           c.x, c.y, c.w, c.h, 3, 1.0f);
      const std::string label = i < 0 ? std::string("KIT") : SafeText(module->SubtrackShortName(i));
      // Narrow tabs get the smaller label. For example, 12 tabs give u = 36, a 33 px wide tab, and
      // 7.5 pt text.
      text(kFontMono, label, selected ? kColBackground : style.text_colour, kAlignCentre,
           c.w < 40.0f ? 7.5f : 8.5f, c.x + c.w / 2.0f, c.y + 5.0f);
    } else if (c.type == kCtlVoiceKnob || c.type == kCtlLaneKnob) {
      const int i = c.index;
      const bool lane_knob = c.type == kCtlLaneKnob;
      // Lane knobs need a selected lane, a module and its parameter table; otherwise they are
      // skipped rather than read through a null table.
      if (lane_knob && (l < 0 || !module)) continue;
      const ParamDesc* table = lane_knob ? module->SubtrackParams(l) : nullptr;
      if (lane_knob && !table) continue;
      const ParamDesc& desc = lane_knob ? table[i] : VoiceKnobDesc(v, i);
      // base is the stored value, which the value text shows. heard is what the audio thread last
      // played, drawn as the knob's second mark.
      const float base = lane_knob ? SharedLoad(params.sub_values[l][i]) : SharedLoad(params.values[i]);
      const float heard = lane_knob ? SharedLoad(vs.sub_params[l][i]) : live[i];
      const uint16_t lock = lane_knob ? SharedLoad(vs.lane_locks[l][i]) : SharedLoad(vs.locks[i]);
      // A lock only counts while playing. The knob is then drawn at lock / kLockFullScale instead
      // of the stored value.
      const bool locked = playing && lock != kLockNone;
      const float drawn = locked ? static_cast<float>(lock) / kLockFullScale : base;
      const float cx = c.x + c.w / 2.0f;
      // Common knobs (index at or beyond count) are drawn smaller, with a 10 px radius, and in
      // mixer white unless the module styles the page.
      if (!lane_knob && i >= count) {
        DrawKnob(canvas, desc, style.styled ? style.text_colour : kColMixerWhite, locked, cx,
                 c.y + 13.0f, 10.0f, drawn, heard);
        text(kFontMono, SafeText(desc.short_name), style.dim_colour, kAlignCentre, 8, cx, c.y + 26.0f);
        text(kFontMedium, ParamValueText(desc, base), style.text_colour, kAlignCentre, 9, cx,
             c.y + 35.0f);
      } else {
        if (style.knob_style != 0) {
          DrawParamKnob(canvas, style, desc, colour, locked, cx, c.y + 22.0f, 15.0f, drawn, heard);
        } else {
          DrawKnob(canvas, desc, colour, locked, cx, c.y + 22.0f, 15.0f, drawn, heard);
        }
        text(style.label_font, SafeText(desc.short_name), style.dim_colour, kAlignCentre, 8.5f, cx,
             c.y + 40.0f);
        // A locked value's text turns lock amber, matching the knob drawn at the lock position.
        text(kFontMedium, ParamValueText(desc, base), locked ? kColLockAmber : style.text_colour,
             kAlignCentre, 9.5f, cx, c.y + 49.0f);
      }
    }
  }
  // Kit modules get a key hint right-aligned at 446, just above the divider.
  if (subs > 0) {
    text(kFontMono, l < 0 ? "UP: DRUMS   Y: PLAY   SEQ: A ON THE TRACK NAME" : "KIT PARAMETERS",
         style.dim_colour, kAlignRight, 8, 446, 262);
  }
  // The divider at y 276 separates the module knobs from the common row laid out at y 280.
  canvas.Line(style.styled ? ScaleColour(style.dim_colour, 0.6f) : kColLine, 16, 276, 450, 276, 1.0f,
              1.0f);

  // Detail panel.
  DrawFramedPanel(canvas, 0, false, 464, 32, 168, 300);
  // The value text takes the largest size from 24 down to 14 that fits in 150 px; if none fits it
  // is drawn at 13 without a check. It is centred on y 82. The bar fills 148 × value px, so 0.5
  // fills 74, and a 2 px white mark shows the heard value.
  auto value_block = [&](const ParamDesc& desc, float value, float heard) {
    const std::string value_text = ParamValueText(desc, value);
    float size = 13.0f;
    for (float candidate = 24.0f; candidate >= 14.0f; candidate -= 1.0f) {
      if (canvas.MeasureText(kFontSemiBold, value_text, candidate) <= 150.0f) {
        size = candidate;
        break;
      }
    }
    text(kFontSemiBold, value_text, colour, kAlignLeft, size, 474, 82.0f - size / 2.0f);
    canvas.FillRoundRect(kColBackground, 474, 104, 148, 8, 3, 1.0f);
    canvas.FillRoundRect(colour, 474, 104, 148.0f * Unit(value), 8, 3, 1.0f);
    canvas.FillRect(0xFFFFFFFFu, 473.0f + 148.0f * Unit(heard), 101, 2, 14, 1.0f);
  };
  // Lines for the routes aimed at code; returns the next free line's y.
  auto route_lines = [&](int code) {
    // Lines start at 122. A return of exactly 122 means no route aims at code, which both callers
    // test.
    float y = 122.0f;
    for (int r = 0; r < kRouteCount; ++r) {
      const LfoRoute& route = params.lfo[r];
      const float depth = SharedLoad(route.depth);
      // Routes aimed elsewhere, or with zero or non-finite depth, get no line.
      if (SharedLoad(route.dest) != code || depth == 0.0f || !std::isfinite(depth)) continue;
      char line[64];
      // Depth is truncated to a percentage: 0.5 prints "+50%" and 0.999 prints "+99%".
      std::snprintf(line, sizeof line, "LFO%d %+d%% %s", r + 1, static_cast<int>(depth * 100.0f),
                    LfoRateText(route).c_str());
      text(kFontMono, line, kColText, kAlignLeft, 9, 474, y);
      y += 12.0f;
    }
    return y;
  };
  // The index must name a module or common parameter, so VoiceKnobDesc and params.values stay in
  // range.
  if (focused && (focused->type == kCtlVoiceKnob || focused->type == kCtlModuleName) &&
      focused->index >= 0 && focused->index < count + kCommonVoiceParamCount) {
    const int p = focused->index;
    const ParamDesc& desc = VoiceKnobDesc(v, p);
    text(kFontMono, "PARAMETER", kColDimText, kAlignLeft, 9, 474, 40);
    text(kFontSemiBold, SafeText(desc.name), kColText, kAlignLeft, 13, 474, 52);
    value_block(desc, SharedLoad(params.values[p]), live[p]);
    float y = route_lines(p);
    // Key hints appear only when neither a route line nor the lock line took the space below the
    // value.
    bool drawn = y > 122.0f;
    if (playing && SharedLoad(vs.locks[p]) != kLockNone) {
      text(kFontMono, "P-LOCKED THIS STEP", kColLockAmber, kAlignLeft, 9, 474, y);
      drawn = true;
    }
    if (!drawn) {
      // On a sampler's name A lists the samples; A+D-pad still turns the
      // knob shown above.
      if (focused->type == kCtlModuleName && module && module->IsSampler()) {
        text(kFontMono, "A: SAMPLE LIST", colour, kAlignLeft, 9, 474, 122);
        text(kFontMono, "X: ADD LFO", kColDimText, kAlignLeft, 9, 474, 134);
      } else if (desc.kind == kParamList && desc.option_count >= 4) {
        text(kFontMono, "A: OPEN THE LIST", colour, kAlignLeft, 9, 474, 122);
        text(kFontMono, "X: ADD LFO", kColDimText, kAlignLeft, 9, 474, 134);
      } else {
        text(kFontMono, "X: ADD LFO", kColDimText, kAlignLeft, 9, 474, 122);
      }
    }
  } else if (focused && focused->type == kCtlLaneKnob && module && l >= 0) {
    const int i = focused->index;
    const ParamDesc* table = module->SubtrackParams(l);
    if (table && i >= 0 && i < ModuleSubtrackParamCount(module, l)) {
      text(kFontMono, SafeText(module->SubtrackName(l)), kColDimText, kAlignLeft, 9, 474, 40);
      text(kFontSemiBold, SafeText(table[i].name), kColText, kAlignLeft, 13, 474, 52);
      value_block(table[i], SharedLoad(params.sub_values[l][i]), SharedLoad(vs.sub_params[l][i]));
      // Subtrack destinations are numbered 12 per lane: lane 2, knob 3 is kRouteDestSubBase + 27.
      if (route_lines(kRouteDestSubBase + 12 * l + i) <= 122.0f) {
        text(kFontMono, "X: ADD LFO   Y: PLAY", kColDimText, kAlignLeft, 9, 474, 122);
      }
    }
  } else if (focused && focused->type == kCtlLaneSelector && module) {
    const int i = focused->index;
    text(kFontMono, "SUBTRACK", kColDimText, kAlignLeft, 9, 474, 40);
    text(kFontSemiBold, i < 0 ? std::string("KIT") : SafeText(module->SubtrackName(i)), kColText,
         kAlignLeft, 13, 474, 52);
    text(kFontMono, "A / A+LEFT/RIGHT: SELECT", kColDimText, kAlignLeft, 9, 474, 74);
    text(kFontMono, "Y: PLAY THIS DRUM", kColDimText, kAlignLeft, 9, 474, 88);
    text(kFontMono, "OWN KNOBS, OWN STEP LANE", kColDimText, kAlignLeft, 9, 474, 102);
  } else if (focused && focused->type == kCtlLfoCell) {
    const int k = std::clamp(focused->index, 0, kRouteCount - 1);
    const LfoRoute& route = params.lfo[k];
    const float depth = SharedLoad(route.depth);
    text(kFontMono, "LFO " + std::to_string(k + 1), kColDimText, kAlignLeft, 9, 474, 40);
    text(kFontSemiBold, ParamDisplayName(*engine, v, SharedLoad(route.dest)), kColText, kAlignLeft, 13,
         474, 52);
    char line[32];
    // A non-finite depth prints "+0%". Rounding gives -0.456 as "-46%".
    std::snprintf(line, sizeof line, "%+ld%%", std::isfinite(depth) ? std::lround(depth * 100.0f) : 0L);
    text(kFontSemiBold, line, colour, kAlignLeft, 24, 474, 70);
    text(kFontMono, std::string(LfoShapeName(SharedLoad(route.source), ModOutputs())) + "  " + LfoRateText(route),
         kColText, kAlignLeft, 9, 474, 104);
    text(kFontMono, SharedLoad(route.retrigger) ? "RESTARTS ON NOTE" : "FREE RUNNING", kColDimText,
         kAlignLeft, 9, 474, 118);
    text(kFontMono, "X: RESET LFO", kColDimText, kAlignLeft, 9, 474, 132);
  }

  // Output scope, with a display gain that settles on the signal's peak.
  text(kFontMono, "OUTPUT", kColDimText, kAlignLeft, 8.5f, 474, 150);
  canvas.FillRoundRect(kColBackground, 472, 162, 152, 64, 4, 1.0f);
  {
    float scope[kVoiceScopePoints];
    // The peak floor of 0.05 bounds the gain: 0.9 / 0.05 = 18 is capped at 6, and a 0.3 peak gives
    // a target of 3.
    float peak = 0.05f;
    for (int i = 0; i < kVoiceScopePoints; ++i) {
      scope[i] = SharedLoad(vs.scope[i]);
      if (!std::isfinite(scope[i])) scope[i] = 0.0f;
      peak = std::max(peak, std::fabs(scope[i]));
    }
    const float target = std::min(0.9f / peak, 6.0f);
    // scope_gain persists across frames, so a non-finite value would otherwise stick forever.
    if (!std::isfinite(scope_gain)) scope_gain = 1.0f;
    // The gain moves 15 % of the way each frame: from 1 toward 3 it reads 1.3, then 1.57.
    scope_gain += 0.15f * (target - scope_gain);
    float xy[2 * kVoiceScopePoints];
    for (int i = 0; i < kVoiceScopePoints; ++i) {
      // The step of 144/127 puts point 127 at x 620.
      xy[2 * i] = 476.0f + static_cast<float>(i) * 144.0f / 127.0f;
      // The trace is centred on y 194, and gain-scaled samples are clipped to ±28 px.
      xy[2 * i + 1] = 194.0f - 28.0f * std::clamp(scope[i] * scope_gain, -1.0f, 1.0f);
    }
    canvas.Polyline(xy, kVoiceScopePoints, colour, 1.2f, 1.0f);
  }

  // Amplitude envelope.
  {
    // The first common parameter (index count) is the envelope mode. Option 0, or a parameter with
    // fewer than two options, means the engine's own VCA.
    const ParamDesc& mode_desc = VoiceKnobDesc(v, count);
    const int n = mode_desc.option_count;
    const int mode = n < 2 ? 0 : OptionIndex(SharedLoad(params.values[count]), n);
    text(kFontMono, mode == 0 ? "ENGINE VCA (ENV OFF)" : "AMP ENVELOPE", kColDimText, kAlignLeft,
         8.5f, 474, 234);
    canvas.FillRoundRect(kColBackground, 472, 246, 152, 78, 4, 1.0f);
    if (mode == 0) {
      text(kFontMono, "LPG / NATIVE", kColDimText, kAlignCentre, 9, 548, 278);
    } else {
      const float a = ParamTimeSeconds(SharedLoad(params.values[count + kCommonAttack]));
      const float d = ParamTimeSeconds(SharedLoad(params.values[count + kCommonDecay]));
      const float s = Unit(SharedLoad(params.values[count + kCommonSustain]));
      const float r = ParamTimeSeconds(SharedLoad(params.values[count + kCommonRelease]));
      // A fixed 0.4 s sustain stretch is added so the sustain level always shows. For example, a =
      // 0.1, d = 0.3 and r = 0.6 give a total of 1.4 and k = 100. The peak is then at x 488, the
      // sustain spans 518 to 558, and the release ends at 618.
      const float total = a + d + 0.4f + r;
      const float k = 140.0f / total;
      const float xy[10] = {478, 318, 478 + k * a, 254, 478 + k * (a + d), 318 - 64 * s,
                            478 + k * (a + d + 0.4f), 318 - 64 * s, 478 + k * total, 318};
      canvas.Polyline(xy, 5, colour, 1.6f, 1.0f);
    }
  }

  // Route grid.
  DrawFramedPanel(canvas, 0, false, 8, 338, 624, 114);
  for (int c = 0; c < 7; ++c) text(kFontMono, kRouteColumnNames[c], kColDimText, kAlignLeft, 8, kRouteColumnX[c], 342);
  PluginExtension* plugin = ModPlugin();
  const ModOutputNames outputs = ModOutputs();
  for (const Control& c : controls) {
    // All cell boxes are filled before any route text, so no later box covers a neighbouring row's
    // text.
    if (c.type == kCtlLfoCell) canvas.FillRoundRect(kColBox, c.x, c.y, c.w, c.h, 3, 1.0f);
  }
  for (int k = 0; k < kRouteCount; ++k) {
    const LfoRoute& route = params.lfo[k];
    const int source = SharedLoad(route.source);
    const int dest = SharedLoad(route.dest);
    float depth = SharedLoad(route.depth);
    if (!std::isfinite(depth)) depth = 0.0f;
    const float phase = Unit(SharedLoad(route.phase));
    const float output = SharedLoad(vs.lfo[k].value);
    const float running_phase = Unit(SharedLoad(vs.lfo[k].phase));
    // A route counts as active only with a nonzero depth and a destination. Inactive ones draw in
    // dim and track colours.
    const bool active = depth != 0.0f && dest != kRouteDestNone;
    const float y = 356.0f + 24.0f * static_cast<float>(k);
    const bool marbles = source >= kRouteSourceMarbles0 && source < kRouteSourceMarbles0 + 4;
    const bool band = source >= kRouteSourceImageBand0 && source < kRouteSourceImageBand0 + kImageBandCount;
    const bool stick = source >= kRouteSourceStick0 && source < kRouteSourceStick0 + 4;
    const bool plugin_output = source >= kRouteSourcePlugin0 && source < kRouteSourcePlugin0 + 8;
    text(kFontSemiBold, "LFO" + std::to_string(k + 1), active ? colour : kColDimText, kAlignLeft, 10,
         16, 360.0f + 24.0f * static_cast<float>(k));

    // Preview of the source over one cycle, and where it is now.
    float xy[2 * 33];
    // The history index is read once per route, so all 33 preview points use the same window.
    const int history_pos = SharedLoad(engine->marbles_history_index);
    for (int i = 0; i <= 32; ++i) {
      const float t = static_cast<float>(i) / 32.0f;
      float w = 0.0f;
      if (band) {
        w = ImageBandPreview(*engine, source - kRouteSourceImageBand0, t);
      } else if (stick || plugin_output) {
        w = 0.9f * output;
      } else if (marbles) {
        // This takes 33 samples 4 apart, starting 127 past the write index. The double modulo
        // keeps the index in range even for a negative sum.
        const int index = ((4 * i + 127 + history_pos) % kMarblesHistory + kMarblesHistory) % kMarblesHistory;
        w = 0.9f * SharedLoad(engine->marbles_history[source - kRouteSourceMarbles0][index]);
      } else if (source == kLfoSampleHold || source == kLfoSmoothRandom) {
        w = 0.8f * std::sin(1.7f * static_cast<float>(i));
      } else if (source < kLfoSampleHold) {
        // Periodic shapes are evaluated over one cycle starting at the route's phase offset.
        w = LfoShapeValue(source, Frac(phase + t), 0.0f, 0.0f);
      }
      if (!std::isfinite(w)) w = 0.0f;
      // The preview spans 66 px from x 54 and swings ±7 px around the row's centre line.
      xy[2 * i] = 54.0f + 66.0f * static_cast<float>(i) / 32.0f;
      xy[2 * i + 1] = 366.0f + 24.0f * static_cast<float>(k) - 7.0f * w;
    }
    const uint32_t preview = marbles ? kColMarblesBlue : band ? kColImageOrange : colour;
    canvas.Polyline(xy, 33, active ? ScaleColour(preview, 0.8f) : kColTrack, 1.0f, 1.0f);
    {
      // The dot sits at the running phase for LFOs. It sits at the right end for marbles, at the
      // scan line for image bands and in the middle for the stick.
      float u = running_phase;
      if (marbles) u = 1.0f;
      else if (band) u = ImageScanPosition(*engine);
      else if (stick) u = 0.5f;
      float q = std::isfinite(output) ? std::clamp(output, -1.0f, 1.0f) : 0.0f;
      // Unipolar image bands run 0..1; the dot is drawn on the -1..1 scale.
      if (band && OptionIndex(SharedLoad(project->image[3]), 2) == 1) q = 2.0f * q - 1.0f;
      canvas.FillCircle(active ? 0xFFFFFFFFu : kColDimText, 54.0f + 66.0f * u,
                        366.0f + 24.0f * static_cast<float>(k) - 6.3f * q, 2.2f, 1.0f);
    }

    const float tx = 4.0f, ty = y + 5.0f;
    uint32_t shape_colour = kColText;
    if (marbles) shape_colour = kColMarblesBlue;
    else if (band) shape_colour = kColImageOrange;
    else if (plugin_output) shape_colour = plugin ? plugin->AccentColour() : kColRed;
    text(kFontMono, LfoShapeName(static_cast<unsigned>(source), outputs), shape_colour, kAlignLeft, 9,
         kRouteColumnX[0] + tx, ty);
    std::string rate_text, sync_text;
    uint32_t rate_colour = kColDimText, sync_colour = kColDimText;
    if (marbles) {
      rate_text = "MARBLES";
      sync_text = "PAGE";
    } else if (band) {
      rate_text = "BAND " + std::to_string(source - kRouteSourceImageBand0 + 1);
      sync_text = "PAGE";
    } else if (stick) {
      const bool on = SharedLoad(settings->joystick_mod) != 0;
      rate_text = on ? "STICK" : "STICK OFF";
      rate_colour = on ? kColDimText : kColRed;
      sync_text = "SYS";
    } else if (plugin_output) {
      rate_text = plugin ? SafeText(plugin->Name()) : "NOT INSTALLED";
      rate_colour = plugin ? kColDimText : kColRed;
      sync_text = "PAGE";
    } else {
      rate_text = LfoRateText(route);
      rate_colour = kColText;
      const bool sync = SharedLoad(route.sync) != 0;
      sync_text = sync ? "SYNC" : "FREE";
      sync_colour = sync ? kColAmber : kColDimText;
    }
    text(kFontMono, rate_text, rate_colour, kAlignLeft, 9, kRouteColumnX[1] + tx, ty);
    text(kFontMono, sync_text, sync_colour, kAlignLeft, 9, kRouteColumnX[2] + tx, ty);

    canvas.Line(kColTrack, 366, y + 3.0f, 366, y + 18.0f, 1.0f, 1.0f);
    // The bar runs ±40 px from x 366: a depth of -0.5 gives a 20 px bar from 346 to 366.
    const float bar = 40.0f * std::clamp(depth, -1.0f, 1.0f);
    canvas.FillRect(colour, std::min(366.0f, 366.0f + bar), y + 8.0f, std::fabs(bar), 5, 1.0f);
    char number[16];
    std::snprintf(number, sizeof number, "%+ld", std::lround(depth * 100.0f));
    // The number sits on the side the bar does not reach, so a deep route's
    // bar never runs under its figure.
    if (bar > 0.0f) text(kFontMono, number, kColDimText, kAlignLeft, 8, 326, ty);
    else text(kFontMono, number, kColDimText, kAlignRight, 8, 406, ty);

    text(kFontMono, ParamDisplayName(*engine, v, dest), dest == kRouteDestNone ? kColDimText : kColText,
         kAlignLeft, 9, kRouteColumnX[4] + tx, ty);
    const bool retrigger = SharedLoad(route.retrigger) != 0;
    text(kFontMono, retrigger ? "NOTE" : "FREE", retrigger ? kColText : kColDimText, kAlignLeft, 9,
         kRouteColumnX[5] + tx, ty);
    text(kFontMono, std::to_string(std::lround(phase * 360.0f)), kColText, kAlignLeft, 9,
         kRouteColumnX[6] + tx, ty);
  }

  // The sample panel is drawn after the knobs, over the module area's lower part.
  if (VoiceIsSampler(v)) DrawSamplePanel(canvas, 16, 214, 432, 60);
  if (focused) {
    // The focus glow is drawn last so that nothing covers it: white on route cells, the track
    // colour elsewhere.
    DrawFocusGlow(canvas, *focused, focused->type == kCtlLfoCell ? 0xFFFFFFFFu : colour, held[kA],
                  running_time);
  }
}

}  // namespace fent
