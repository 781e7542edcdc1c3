// The help overlay: toggled by SELECT alone, closed by A, B, START or MENU
// (AppInput.cpp). It explains the page underneath and, where a page hosts a
// module, that module's own controls from its help text.
//
// Main thread only. Module texts are parsed anew each frame the overlay is
// open; the page tables live from their first use to the end of the run.
#include "ui/app/HelpOverlay.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/fx/FxRegistry.h"
#include "core/io/PluginExtension.h"
#include "core/module/Engine.h"
#include "ui/app/App.h"
#include "ui/app/PageId.h"
#include "ui/canvas/Canvas.h"
#include "ui/widgets/Palette.h"
#include "ui/widgets/Widgets.h"

namespace fent {

namespace {

// Colours of the overlay as 32-bit values: the default accent, keyed text, dim headings and
// continuation lines, the key tag fill and the column divider.
constexpr uint32_t kHelpAccent = 0xFFA0B4FF;
constexpr uint32_t kHelpText = 0xFFD8E0F0;
constexpr uint32_t kHelpDim = 0xFF6F7B9C;
constexpr uint32_t kHelpTagFill = 0xFF1A2238;
constexpr uint32_t kHelpDivider = 0xFF27304A;
// Every line of the overlay but the title is drawn at this size.
constexpr float kHelpSize = 9.0f;
// How far right of the column's x each row's text starts, leaving room for the key tag; keyless
// rows start there too, so continuation lines line up under the keyed text.
constexpr float kKeyColumn = 74.0f;

using Rows = std::vector<HelpRow>;

// Each Make function returns one page's fixed rows; a row with an empty key is a continuation or
// note, and one with both fields empty is a gap between groups.
Rows MakeRack() {
  return {{"DPAD", "CHOOSE A MODULE"},
          {"A", "OPEN IT (11 = MIXER, 12 = FX)"},
          {"Y (HOLD)", "PLAY A NOTE ON THAT VOICE"},
          {"X", "MUTE / UNMUTE THE VOICE"},
          {"", ""},
          {"", "10 VOICES PLAY TOGETHER. EACH HAS"},
          {"", "ITS OWN SEQUENCER TRACK, MIXER"},
          {"", "STRIP AND 4 LFOS."}};
}

Rows MakeVoice() {
  return {{"DPAD", "MOVE BETWEEN KNOBS"},
          {"A+UP/DN", "TURN THE KNOB (FINE)"},
          {"A+LT/RT", "TURN THE KNOB (COARSE)"},
          {"A", "ON THE MODULE NAME: CHOOSE A MODULE"},
          {"A", "ON MODEL / SELECTOR: OPEN THE LIST"},
          {"", "  ALSO ON THE BIG MODEL DISPLAY"},
          {"X", "ON A KNOB: ATTACH A FREE LFO"},
          {"X", "ON AN LFO ROW: RESET THAT LFO"},
          {"A", "LFO SHAPE / DESTINATION: LIST"},
          {"Y (HOLD)", "PLAY A NOTE"},
          {"", "SHAPES MRB X1..Y = MARBLES PAGE,"},
          {"", "  IMAGE01..10 = IMAGE PAGE BANDS,"},
          {"", "  JOY LX..RY = ANALOG STICKS"},
          {"", "ENV OFF = THE MODULE'S OWN VCA/LPG"}};
}

Rows MakeSeq() {
  return {{"DPAD", "MOVE (ROW = VOICE, COL = STEP)"},
          {"A", "STEP ON / OFF"},
          {"A+DPAD", "SET THE NOTE (KIT LANE: VELOCITY)"},
          {"KITS", "A ON A KIT'S NAME / STEP: DRUM LANES"},
          {"", "  ONE ROW PER DRUM, B GOES BACK"},
          {"X", "OPEN THE STEP'S P-LOCK EDITOR"},
          {"", "  LOCK ANY KNOB FOR THAT STEP"},
          {"Y", "AUDITION THE STEP"},
          {"SEL+Y", "CLEAR THE STEP'S LOCKS"},
          {"PATTERN", "A ON A CHIP: SWITCH AT THE BAR"},
          {"", "STEP PANEL: VEL LEN PROB RATCHET"},
          {"", "TRACK PANEL: LENGTH SPEED COPY"}};
}

Rows MakeSong() {
  return {{"DPAD", "MOVE (ROW = SONG ROW, COL = TRACK)"},
          {"A", "TRACK RESTS <> PLAYS EDIT PATTERN"},
          {"A+DPAD", "PATTERN 1-16 (OR -- = REST)"},
          {"", "  ON BARS: HOW LONG THE ROW PLAYS"},
          {"X", "WHOLE ROW RESTS / PLAYS"},
          {"Y", "PLAY THE SONG FROM THIS ROW"},
          {"MODE", "SONG: START PLAYS THE ARRANGEMENT"},
          {"", "  PATTERN: START PLAYS PATTERNS"},
          {"REC", "SEL+X RECORDS IT TO WAV AS USUAL"},
          {"", "EDIT PATTERNS ON THE SEQ PAGE"}};
}

Rows MakeMix() {
  return {{"DPAD", "MOVE BETWEEN CONTROLS"},
          {"A+DPAD", "CHANGE LEVEL / PAN / SEND"},
          {"A", "ON M / S: MUTE / SOLO"},
          {"X", "MUTE THE STRIP"},
          {"", ""},
          // The overlay adds the effect each slot holds (PageRows).
          {"SEND A", "TO FX SLOT A"},
          {"SEND B", "TO FX SLOT B"},
          {"SEND C", "TO FX SLOT C"},
          {"", "SENDS ARE POST-FADER"}};
}

Rows MakeFx() {
  return {{"DPAD", "MOVE BETWEEN KNOBS"},
          {"A+DPAD", "TURN THE KNOB"},
          {"A", "TOGGLE A SWITCH (FREEZE, MODE)"},
          {"A", "ON A SLOT NAME: PICK ITS EFFECT"},
          {"", "  CLOUDS, TAPE DELAY, REVERB,"},
          {"", "  ENSEMBLE, PITCH SHIFT"},
          {"", "VOICES REACH THESE THROUGH THE"},
          {"", "SEND A/B/C KNOBS ON THE MIXER."},
          {"", "RETURN SETS HOW MUCH COMES BACK."}};
}

Rows MakeMarbles() {
  return {{"DPAD", "MOVE BETWEEN KNOBS"},
          {"A+DPAD", "TURN THE KNOB"},
          {"A", "OPEN A SELECTOR'S LIST"},
          {"", ""},
          {"CLOCK", "FREE, OR FOLLOW THE SEQUENCER"},
          {"DEJA VU", "LOOP THE RANDOMNESS (T / X ON)"},
          {"X STEPS", "SMOOTH -> RANDOM -> SCALE NOTES"},
          {"", ""},
          {"USE IT", "ON A VOICE: LFO SHAPE = MRB X1,"},
          {"", "  X2, X3 OR Y, THEN A DESTINATION"},
          {"PITCH", "AT 100% DEPTH = 1V/OCT, IN SCALE"}};
}

Rows MakeImage() {
  return {{"LOAD", "A: PICK A PICTURE (IMAGES FOLDER)"},
          {"A+DPAD", "TURN A SCANNER KNOB"},
          {"BANDS", "10 STRIPS TOP TO BOTTOM = IMAGE01..10"},
          {"", "  CHIPS SHOW WHICH VOICES FOLLOW EACH"},
          {"LENGTH", "BARS FOR ONE SWEEP ACROSS"},
          {"SMOOTH", "SOFTEN JUMPS BETWEEN PIXELS"},
          {"", ""},
          {"USE IT", "ANY VOICE: LFO SHAPE = IMAGE01..10,"},
          {"", "  THEN ANY KNOB AS DESTINATION + DEPTH"},
          {"", "BRIGHT = HIGH, DARK = LOW"},
          {"", "COPY PNG/JPG INTO images/ OF THE BASE DIR"}};
}

Rows MakeMod() {
  return {{"X", "NEXT SECTION (OR A ON A CHIP)"},
          {"A+DPAD", "TURN THE FOCUSED KNOB"},
          {"A", "LIST FOR A SWITCH"},
          {"", "ITS OUTPUTS ARE LFO SHAPES:"},
          {"", "PICK THEM IN ANY VOICE'S LFO TABLE"},
          {"", "AND SEND THEM TO ANY KNOB."}};
}

Rows MakeScale() {
  return {{"A", "ROOT / SCALE / MIDI: OPEN LIST"},
          {"A", "SNAP: ON / OFF"},
          {"A+DPAD", "CHANGE A VALUE"},
          {"X", "COPY THIS SCALE TO ALL VOICES"},
          {"Y", "PLAY THE ROOT NOTE"},
          {"NOTES", "SEQ, MIDI AND Y NOTES SNAP"},
          {"MOD", "LFO / MARBLES / IMAGE ON PITCH SNAP"},
          {"MIDI IN", "CHANNEL THIS VOICE LISTENS ON"},
          {"MIDI OUT", "CHANNEL ITS SEQUENCER NOTES GO"},
          {"", "UNCLAIMED CHANNELS: SEE SYS PAGE"}};
}

Rows MakeSys() {
  return {{"A", "SELECT / TOGGLE"},
          {"A+DPAD", "CHANGE A VALUE"},
          {"SLOT", "PICK 1-16, THEN LOAD OR SAVE"},
          {"", ""},
          {"MIDI", "USB MIDI IS FOUND AUTOMATICALLY"},
          {"", "PER-VOICE CHANNELS: SCALE PAGE"},
          {"", "OTHER CH: UNCLAIMED -> SELECTED V"},
          {"", ""},
          {"REC", "WAVS GO TO THE RECORDINGS FOLDER"}};
}

// Every page's table indexed by page id, plus the global legend; the one instance lives inside
// AllTables.
struct Tables {
  Rows pages[kPageCount];
  Rows global;
};

// Returns the single table set built on the first call; the references HelpTables and
// HelpGlobalLegend hand out therefore stay valid to the end of the run.
const Tables& AllTables() {
  // A function-local static: built once, thread-safe on first use.
  static const Tables tables = [] {
    Tables t;
    // Each table goes at the index of its page id, which is how HelpTables and PageRows look it
    // up.
    t.pages[kRack] = MakeRack();
    t.pages[kVoice] = MakeVoice();
    t.pages[kSeq] = MakeSeq();
    t.pages[kSong] = MakeSong();
    t.pages[kMix] = MakeMix();
    t.pages[kFx] = MakeFx();
    t.pages[kMarbles] = MakeMarbles();
    t.pages[kImage] = MakeImage();
    t.pages[kMod] = MakeMod();
    t.pages[kScale] = MakeScale();
    t.pages[kSys] = MakeSys();
    // Twelve rows, the ANYWHERE column; the tests expect SELECT at index 5.
    t.global = {{"START", "PLAY / STOP"},
                {"L1 / R1", "PREVIOUS / NEXT PAGE"},
                {"L2 / R2", "PREVIOUS / NEXT VOICE"},
                {"B", "BACK TO THE RACK"},
                {"MENU", "PROJECT, MIDI AND SYSTEM PAGE"},
                {"SELECT", "THIS HELP"},
                {"SEL+X", "RECORD THE MIX TO WAV"},
                {"SEL+A", "ARM LIVE RECORDING"},
                {"SEL+B", "QUICK SAVE"},
                {"SEL+UP/DN", "TEMPO"},
                {"SEL+Y", "ALL NOTES OFF"},
                {"SEL+L1/R1", "PREVIOUS / NEXT VOICE"}};
    return t;
  }();
  return tables;
}

// Rows laid out from y 96 at the shared pitch; the text sits beside the key.
void DrawRows(Canvas& canvas, const Rows& rows, float x) {
  // The pitch shrinks only when the rows would not fit in the 338 units below y 96 (see
  // HelpRowPitch).
  const float pitch = HelpRowPitch(static_cast<int>(rows.size()));
  for (size_t k = 0; k < rows.size(); ++k) {
    const HelpRow& row = rows[k];
    // Example: 13 rows at pitch 26 put the last one at y 408, and 20 rows at 16.9 put it at about
    // 417, both above the divider's end at 432.
    const float y = 96.0f + static_cast<float>(k) * pitch;
    const bool keyed = !row.key.empty();
    // The tag sits 2 units above the text's baseline; keyless rows skip the tag and draw their
    // text dimmer.
    if (keyed) DrawTag(canvas, row.key, kHelpTagFill, kHelpText, x, y - 2.0f, kHelpSize);
    canvas.DrawText(kFontMono, row.text, keyed ? kHelpText : kHelpDim, kAlignLeft, kHelpSize, x + kKeyColumn, y, 1.0f);
  }
}

// The page's table as it is true for the App now: on MIX each send names the
// effect its slot holds, and on MOD the X row is left out where X has no
// second section to move to.
Rows PageRows(App& app) {
  // A copy of the shared table, so the effect names added to the sends and the removed X rows
  // change only this view, never the static tables.
  Rows rows = HelpTables(app.page);
  if (app.page == kMix) {
    const auto registry = FxRegistry();
    for (HelpRow& row : rows) {
      // Only keys of exactly six characters starting "SEND " name a slot; rfind at position 0 is a
      // prefix test.
      if (row.key.size() != 6 || row.key.rfind("SEND ", 0) != 0) continue;
      // "SEND C" gives 'C' - 'A' = 2, the third slot.
      const int slot = row.key[5] - 'A';
      const int fx = FxIndexOfSlot(app.project->fx, slot);
      // A slot with no effect (a negative index) or an index outside the registry leaves the row's
      // text as the table has it.
      if (fx < 0 || fx >= static_cast<int>(registry.size())) continue;
      row.text += std::string(" (") + SafeText(registry[fx].name) + ")";
    }
  } else if (app.page == kMod && app.ModSectionsShown() < 2) {
    // With fewer than two sections every row keyed "X" goes, since that row only describes
    // stepping between sections.
    std::erase_if(rows, [](const HelpRow& row) { return row.key == "X"; });
  }
  return rows;
}

}  // namespace

// Pages below kSys index their own table; every other number, kSys included, gets the SYS table,
// so a reference into the static tables is always returned.
const std::vector<HelpRow>& HelpTables(int page) {
  const Tables& t = AllTables();
  if (page >= 0 && page < kSys) return t.pages[page];
  return t.pages[kSys];
}

const std::vector<HelpRow>& HelpGlobalLegend() { return AllTables().global; }

const char* HelpPageTitle(int page) {
  static const char* const kTitles[kPageCount] = {"RACK",    "VOICE",   "SEQUENCER", "SONG",
                                                  "MIXER",   "EFFECTS", "MARBLES",   "IMAGE",
                                                  "MODULATION", "SCALES & MIDI", "SYSTEM"};
  // Out-of-range pages take the SYSTEM title, matching HelpTables.
  return page >= 0 && page < kPageCount ? kTitles[page] : kTitles[kSys];
}

std::vector<HelpRow> ParseModuleHelp(const char* text) {
  std::vector<HelpRow> rows;
  // Null and empty text both give no rows, which MakeHelpView and DrawHelp read as having no
  // module help.
  if (!text || !*text) return rows;
  const std::string all(text);
  size_t start = 0;
  // Each pass takes one line up to the next line feed and moves start past it. A final line feed
  // leaves start at the end, so it adds no row, while "\n" alone gives one blank row and "\n\n"
  // two.
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(start, end - start);
    // Only the first bar splits: "A|B|C" gives key "A" and text "B|C"; spaces are kept on both
    // sides.
    const size_t bar = line.find('|');
    if (bar == std::string::npos) rows.push_back({"", line});
    else rows.push_back({line.substr(0, bar), line.substr(bar + 1)});
    start = end + 1;
  }
  return rows;
}

// 338 units are shared among the rows, capped at 26; max with 1 keeps a count of zero from
// dividing by zero. 13 rows give exactly 26, 14 about 24.1, and 40 give 8.45.
float HelpRowPitch(int count) { return std::min(338.0f / static_cast<float>(std::max(count, 1)), 26.0f); }

void DrawHelpColumns(Canvas& canvas, const std::string& heading, const std::vector<HelpRow>& rows, float x) {
  // The heading sits at y 78, eighteen units above the first row at 96.
  canvas.DrawText(kFontMono, heading, kHelpDim, kAlignLeft, kHelpSize, x, 78, 1.0f);
  DrawRows(canvas, rows, x);
}

HelpView MakeHelpView(App& app) {
  // Starts from the page's title, the overlay accent and PageRows; on VOICE, FX and MOD the
  // module, effect or plug-in may then replace title, subtitle, accent and module rows.
  HelpView view;
  view.title = std::string("HELP  -  ") + HelpPageTitle(app.page);
  view.accent = kHelpAccent;
  view.page_rows = PageRows(app);
  if (app.page == kVoice) {
    // Clamped so an out-of-range selected_voice still names a real voice.
    const int v = std::clamp(app.selected_voice, 0, kVoiceCount - 1);
    // No module on the voice leaves the page title; a module with null or empty help still renames
    // the title but leaves module_rows empty, so DrawHelp shows the fixed columns.
    if (Engine* module = app.VoiceModule(v)) {
      const std::string name = SafeText(module->Name());
      view.module_rows = ParseModuleHelp(module->Help());
      view.title = "HELP  -  V" + std::to_string(v + 1) + " " + name;
      view.subtitle = "MODULE: " + name;
      view.accent = app.TrackColour(v);
    }
  } else if (app.page == kFx) {
    // Slot A unless the focus is on an effect chooser or knob, whose index is its slot.
    int slot = 0;
    const Control* c = app.SelectedControl();
    if (c && (c->type == kCtlFxChooser || c->type == kCtlFxKnob)) slot = std::clamp(c->index, 0, kFxSlotCount - 1);
    const int row = FxIndexOfSlot(app.project->fx, slot);
    const auto registry = FxRegistry();
    // A slot with no effect keeps the EFFECTS title and no module rows; on this page the accent
    // stays the overlay's own either way.
    if (row >= 0 && row < static_cast<int>(registry.size())) {
      const FxDescriptor& fx = registry[row];
      const std::string name = SafeText(fx.name);
      view.module_rows = ParseModuleHelp(fx.help);
      view.title = "HELP  -  FX  /  " + name;
      // Slot 2 reads "SLOT C: " followed by the effect's name.
      view.subtitle = std::string("SLOT ") + static_cast<char>('A' + slot) + ": " + name;
    }
  } else if (app.page == kMod) {
    // Without a modulation plug-in the page keeps the MODULATION title and its fixed columns.
    if (PluginExtension* plugin = app.ModPlugin()) {
      const std::string name = SafeText(plugin->Name());
      view.module_rows = ParseModuleHelp(plugin->Help());
      view.title = "HELP  -  " + name;
      view.subtitle = "MODULE: " + name;
      view.accent = plugin->AccentColour();
    }
  }
  return view;
}

void App::DrawHelp(Canvas& canvas) {
  // Darkens the whole 640 by 480 screen at 0.7 before the panel, so the page underneath shows
  // faintly.
  canvas.FillRect(kColBackground, 0, 0, 640, 480, 0.7f);
  const HelpView view = MakeHelpView(*this);
  const std::string& title = view.title;
  const std::string& subtitle = view.subtitle;
  const std::vector<HelpRow>& module_rows = view.module_rows;
  const uint32_t accent = view.accent;

  DrawFramedPanel(canvas, accent, true, 16, 34, 608, 414);
  canvas.DrawText(kFontSemiBold, title, kHelpText, kAlignLeft, 18, 32, 44, 1.0f);
  canvas.DrawText(kFontMono, "FENTROLA", accent, kAlignRight, kHelpSize, 608, 50, 1.0f);
  const std::vector<HelpRow>& page_rows = view.page_rows;
  // Without module rows: this page on the left, the global legend on the right. With them: the
  // module rows on the left under the subtitle, this page on the right, and the global legend is
  // not drawn.
  if (module_rows.empty()) {
    DrawHelpColumns(canvas, "THIS PAGE", page_rows, 32);
    canvas.Line(kHelpDivider, 320, 78, 320, 432, 1, 1.0f);
    DrawHelpColumns(canvas, "ANYWHERE", HelpGlobalLegend(), 336);
  } else {
    // The subtitle takes the place of a heading above the module rows.
    canvas.DrawText(kFontMono, subtitle, kHelpDim, kAlignLeft, kHelpSize, 32, 78, 1.0f);
    DrawRows(canvas, module_rows, 32);
    canvas.Line(kHelpDivider, 320, 78, 320, 432, 1, 1.0f);
    DrawHelpColumns(canvas, "THIS PAGE", page_rows, 336);
  }
}

}  // namespace fent
