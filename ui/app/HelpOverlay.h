// The help overlay's content: fixed tables of what the buttons do on each
// page, a legend of the global buttons, and the rows a module, effect or
// modulation plug-in gives as text.
//
// Main thread; the tables are built once on first use, safely even if two
// threads ask at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fent {

class App;
class Canvas;

// One help row. An empty key marks a continuation or comment line (drawn
// dimmer, without a key tag); both empty is a blank line.
struct HelpRow {
  std::string key;
  std::string text;
  bool operator==(const HelpRow&) const = default;
};

// The page's fixed table; any page number outside 0..9 gives the SYS table.
// What the rack changes (the effects the MIX sends reach) is not in it: the
// overlay shows HelpView::page_rows.
const std::vector<HelpRow>& HelpTables(int page);
// The global buttons, shown under "ANYWHERE".
const std::vector<HelpRow>& HelpGlobalLegend();
// The help title of a page (after "HELP  -  ").
const char* HelpPageTitle(int page);

// Splits a module's help text into rows: one per line (an empty line is a
// blank row, a final line feed adds none), the key before the first "|", the
// text after it; a line without "|" is all text. Nothing is trimmed. Null or
// empty text gives no rows.
std::vector<HelpRow> ParseModuleHelp(const char* text);

// The vertical distance between rows when count rows share the column.
float HelpRowPitch(int count);

// What the overlay shows over the App's current page: on the VOICE page the
// selected voice's module, on the FX page the effect of the focused slot, on
// the MOD page the modulation plug-in; module rows are empty where there is
// no module text, and then the page's rows and the global legend are shown.
// The page's rows are its table as it holds for the rack now: on MIX each
// send names the effect its slot holds, and on MOD "X" is listed only where
// there are two or more sections to step through.
struct HelpView {
  std::string title;
  std::string subtitle;
  uint32_t accent = 0;
  std::vector<HelpRow> module_rows;
  std::vector<HelpRow> page_rows;
};
HelpView MakeHelpView(App& app);

// One headed column of rows at x.
void DrawHelpColumns(Canvas& canvas, const std::string& heading, const std::vector<HelpRow>& rows, float x);

}  // namespace fent
