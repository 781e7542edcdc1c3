// The MOD page: the page of the modulation plug-in, with its title, output
// meters, section tabs, the current section's knobs and a body the plug-in
// paints itself. Without a plug-in it shows one line and has no controls.
//
// Main thread. Knob values are single floats the plug-in's processing reads
// on the audio thread; the outputs are the engine's copy of the last
// sub-block (SharedLoad). ParamChanged, DrawSection and DrawIcon run here;
// the plug-in tolerates them alongside its processing.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/io/PluginExtension.h"
#include "core/project/SharedValue.h"
#include "ui/app/App.h"
#include "ui/canvas/Canvas.h"
#include "ui/canvas/CanvasPainter.h"
#include "ui/canvas/Colour.h"
#include "ui/pages/ParamKnob.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/StepParamValue.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

// Caps on tabs and knobs: 18 knobs fill the two rows of nine that LayoutModPage places.
constexpr int kMaxTabs = 8;
constexpr int kMaxKnobs = 18;

// A negative section count shows no tabs; a count above eight shows only the first eight.
int SectionsShown(PluginExtension& plugin) { return std::clamp<int>(plugin.SectionCount(), 0, kMaxTabs); }

// Returns 0 for a section outside the shown tabs or one with no parameter array, so any k below
// the result may index SectionParams(section).
int KnobsShown(PluginExtension& plugin, int section) {
  if (section < 0 || section >= SectionsShown(plugin) || !plugin.SectionParams(section)) return 0;
  return std::clamp<int>(plugin.SectionParamCount(section), 0, kMaxKnobs);
}

// NaN or infinity draws as 0, anything else is held in 0..1: 1.3 draws as 1.
float Unit(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

// Used to fit output names under the narrow meters: "LFO A" gives "A", a name without spaces stays
// whole.
std::string AfterLastSpace(const std::string& name) {
  const size_t space = name.find_last_of(' ');
  return space == std::string::npos ? name : name.substr(space + 1);
}

}  // namespace

int App::ModSectionsShown() const {
  PluginExtension* plugin = ModPlugin();
  return plugin ? SectionsShown(*plugin) : 0;
}

// Without a plug-in no controls are added. The tab is clamped before the knobs are laid out, so a
// section that has gone never gets knobs. The 608-pixel row is split between the tabs: four tabs
// are 152 apart and 148 wide; max(c, 1) keeps the division defined with no sections.
void App::LayoutModPage() {
  PluginExtension* plugin = ModPlugin();
  if (!plugin) return;
  const int c = SectionsShown(*plugin);
  // Fewer than two sections pins the tab to 0, which also keeps the clamp's range from being empty
  // when c is 0.
  mod_tab = c < 2 ? 0 : std::clamp(mod_tab, 0, c - 1);
  const float e = 608.0f / static_cast<float>(std::max(c, 1));
  for (int i = 0; i < c; ++i) {
    controls.push_back(MakeControl(16 + e * static_cast<float>(i), 80, e - 4, 20, kCtlModTab, i));
  }
  const int m = KnobsShown(*plugin, mod_tab);
  // Nine knobs per row, 67.5 apart: knob 10 sits in column 1 of row 1, at x 83.5, y 168.
  for (int k = 0; k < m; ++k) {
    controls.push_back(MakeControl(16 + 67.5f * static_cast<float>(k % 9), 106.0f + 62.0f * static_cast<float>(k / 9), 63.5f,
                                   58, kCtlModParam, mod_tab, k));
  }
}

// Returns false only when there is no plug-in or the control is not a MOD control; any other click
// is consumed, even when it changes nothing.
bool App::ClickMod(const Control& c) {
  PluginExtension* plugin = ModPlugin();
  if (!plugin) return false;
  if (c.type == kCtlModTab) {
    mod_tab = std::clamp(c.index, 0, std::max(SectionsShown(*plugin) - 1, 0));
    return true;
  }
  if (c.type != kCtlModParam) return false;
  const int s = c.index, k = c.param;
  if (k < 0 || k >= KnobsShown(*plugin, s)) return true;
  const ParamDesc& d = plugin->SectionParams(s)[k];
  if (d.kind != kParamList) return true;
  // The plug-in is handed the start of the whole value table along with the section and knob
  // index.
  float* block = &project->mod_values[0][0];
  float& value = project->mod_values[s][k];
  const int n = d.option_count;
  // Lists with fewer than four options step to the next option in place; the plug-in is told after
  // the store so it reads the new value.
  if (n < 4) {
    SharedStore(value, NextOptionValue(SharedLoad(value), n));
    plugin->ParamChanged(s, k, block, SharedLoad(value));
    return true;
  }
  // A null label array still gives one empty row per option.
  std::vector<std::string> items;
  for (int i = 0; i < n; ++i) items.push_back(d.option_labels ? SafeText(d.option_labels[i]) : "");
  // PickModOption
  OpenList(std::string(SafeText(plugin->Name())) + "  " + SafeText(d.name), std::move(items),
           OptionIndex(SharedLoad(value), n), plugin->AccentColour(), [this, s, k, n](int row) {
             // Runs later, when a row is chosen: the plug-in is fetched again and nothing changes
             // if it has gone. Rows map evenly onto 0..1: with five options row 2 stores 0.5.
             PluginExtension* p = ModPlugin();
             if (!p) return;
             float& v = project->mod_values[s][k];
             SharedStore(v, n < 2 ? 0.0f : static_cast<float>(row) / static_cast<float>(n - 1));
             p->ParamChanged(s, k, &project->mod_values[0][0], SharedLoad(v));
           });
  return true;
}

// Knobs step a local copy with StepParamValue, then store it and pass the same value to the
// plug-in, so both see one value.
bool App::AdjustModControl(const Control& c, int delta, bool coarse) {
  PluginExtension* plugin = ModPlugin();
  if (!plugin) return false;
  if (c.type == kCtlModTab) {
    mod_tab = std::clamp(mod_tab + delta, 0, std::max(SectionsShown(*plugin) - 1, 0));
    return true;
  }
  if (c.type != kCtlModParam) return false;
  const int s = c.index, k = c.param;
  if (k < 0 || k >= KnobsShown(*plugin, s)) return true;
  float v = SharedLoad(project->mod_values[s][k]);
  StepParamValue(plugin->SectionParams(s)[k], v, delta, coarse);
  SharedStore(project->mod_values[s][k], v);
  plugin->ParamChanged(s, k, &project->mod_values[0][0], v);
  return true;
}

// Drawing order matters: panel, body cell, the plug-in's body, icon and title, meters, controls
// and footer, with the focus glow last so it lies over everything.
void App::DrawModPage(Canvas& canvas) {
  PluginExtension* plugin = ModPlugin();
  // The engine is needed for the output copies, so without it the page shows the placeholder too.
  if (!plugin || !engine) {
    DrawFramedPanel(canvas, 0, false, 8, 32, 624, 420);
    canvas.DrawText(kFontSemiBold, "NO MODULATION PLUGIN INSTALLED", kColDimText, kAlignCentre, 16, 320, 200, 1.0f);
    return;
  }
  const ResolvedPageStyle style = ResolvePageStyle(plugin->PageStyle());
  const uint32_t accent = plugin->AccentColour();
  const uint32_t panel = style.styled ? style.panel_colour : kColPanel;
  const uint32_t cell = style.cell_colour, text_colour = style.text_colour, dim = style.dim_colour;
  const int label_font = style.label_font;
  auto text = [&canvas](int font, const std::string& s, uint32_t col, int align, float size, float x, float y) {
    return canvas.DrawText(font, s, col, align, size, x, y, 1.0f);
  };
  Control* focused = SelectedControl();
  float outputs[kModPluginOutputs];
  // The outputs are read once, so the plug-in's body and the meters show the same values in a
  // frame.
  for (int i = 0; i < kModPluginOutputs; ++i) outputs[i] = SharedLoad(engine->mod_output_copy[i]);

  canvas.FillRoundRect(panel, 8, 32, 624, 420, 8, 1.0f);
  canvas.StrokeRoundRect(ScaleColour(accent, 0.6f), 8, 32, 624, 420, 8, 1.2f, 1.0f);
  // Up to nine knobs fill one row ending at y 164, so the body starts at 166; ten or more end at
  // 226 and the body starts at 228. Both bodies end at 428.
  const bool tall = KnobsShown(*plugin, mod_tab) < 10;
  const float body_y = tall ? 166.0f : 228.0f, body_h = tall ? 262.0f : 200.0f;
  canvas.FillRoundRect(cell, 16, body_y, 608, body_h, 6, 1.0f);
  CanvasPainter painter(&canvas, running_time);
  const int focused_knob = focused && focused->type == kCtlModParam ? focused->param : -1;
  plugin->DrawSection(painter, &project->mod_values[0][0], outputs, mod_tab, focused_knob, 16, body_y, 608, body_h);
  // A plug-in that draws no icon gets a filled circle in its accent.
  if (!plugin->DrawIcon(painter, accent, 30, 52, 26)) canvas.FillCircle(accent, 30, 52, 9, 1.0f);
  // The subtitle starts 6 pixels after the measured width of the name.
  const float name_w = text(kFontSemiBold, SafeText(plugin->Name()), text_colour, kAlignLeft, 22, 50, 38);
  text(kFontMono, SafeText(plugin->Subtitle()), dim, kAlignLeft, 9, 56 + name_w, 50);

  // Meters stand right to left from the panel edge, output 0 leftmost: with two outputs, output 0
  // is offset 60 (box at x 560) and output 1 offset 30 (box at x 590).
  const int count = std::clamp<int>(plugin->OutputCount(), 0, kModPluginOutputs);
  for (int i = 0; i < count; ++i) {
    const float off = 30.0f * static_cast<float>(count - i);
    // Meter and name end a few pixels above the section tabs: a current
    // tab's bar must not touch the name.
    canvas.FillRoundRect(kColBackground, 620 - off, 38, 26, 26, 3, 0.6f);
    // The bar grows up from y 51 for positive values and down for negative: 0.6 draws at y 45, 6
    // high; -0.4 draws at y 51, 4 high.
    const float v = std::isfinite(outputs[i]) ? std::clamp(outputs[i], -1.0f, 1.0f) : 0.0f;
    canvas.FillRect(accent, 631 - off, 51 - 10 * std::max(v, 0.0f), 4, 10 * std::fabs(v), 1.0f);
    canvas.Line(dim, 623 - off, 51, 643 - off, 51, 1, 0.5f);
    text(kFontMono, AfterLastSpace(SafeText(plugin->OutputName(i))), dim, kAlignCentre, 7, 633 - off, 66);
  }

  for (const Control& c : controls) {
    if (c.type == kCtlModParam) {
      const ParamDesc& d = plugin->SectionParams(c.index)[c.param];
      const float v = Unit(SharedLoad(project->mod_values[c.index][c.param]));
      const float cx = c.x + c.w / 2;
      if (style.knob_style == 0) DrawKnob(canvas, d, accent, false, cx, c.y + 18, 13, v, v);
      else DrawParamKnob(canvas, style, d, accent, false, cx, c.y + 18, 13, v, v);
      text(label_font, SafeText(d.short_name), dim, kAlignCentre, 8.5f, cx, c.y + 35);
      const std::string value = ParamValueText(d, v);
      // The value text takes sizes from 9.5 down to 7.0 offered for the knob's width.
      text(kFontMedium, value, text_colour, kAlignCentre,
           FittingTextSize(canvas, kFontMedium, value, {9.5f, 9.0f, 8.5f, 8.0f, 7.5f}, 7.0f, c.w), cx, c.y + 46);
    } else if (c.type == kCtlModTab) {
      // The current tab is filled with the accent and named in the panel colour so the name stays
      // readable.
      const bool current = c.index == mod_tab;
      canvas.FillRoundRect(current ? accent : cell, c.x, c.y, c.w, c.h, 4, 1.0f);
      text(label_font, SafeText(plugin->SectionName(c.index)), current ? panel : text_colour, kAlignCentre, 10,
           c.x + c.w / 2, c.y + 4);
    }
  }
  // With outputs named "A" to "D" the footer reads "LFO SHAPES A - D: ANY VOICE, ANY KNOB"; one
  // output gives its name alone, none gives no name.
  std::string footer = "LFO SHAPES ";
  if (count > 0) footer += SafeText(plugin->OutputName(0));
  if (count >= 2) footer += std::string(" - ") + SafeText(plugin->OutputName(count - 1));
  footer += ": ANY VOICE, ANY KNOB";
  if (ModSectionsShown() >= 2) footer += "    X: NEXT SECTION";
  text(kFontMono, footer, dim, kAlignCentre, 8.5f, 320, 436);
  // A focused tab glows in the text colour, since its fill is already the accent.
  if (focused) DrawFocusGlow(canvas, *focused, focused->type == kCtlModTab ? text_colour : accent, held[kA], running_time);
}

}  // namespace fent
