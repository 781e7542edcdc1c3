// The page-specific button handlers of the SONG, SCALE and IMAGE pages, which
// App::ClickExtra, AdjustExtraControl, ExtraActionX and ExtraActionY hand a
// control of their types to. Each reports whether it took the control.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/app/App.h"

namespace fent {

bool SongClick(App& app, const Control& c);
bool SongAdjust(App& app, const Control& c, int delta, bool coarse);
bool SongActionX(App& app, const Control& c);
bool SongActionY(App& app, const Control& c);

// What a key does on the focused SONG control (null: none): the footer's
// word and the page legend's line, in the order both list them. Only keys
// that act there are listed; an empty footer word is a key the legend names
// but the footer leaves to the help (SEL+X, which works on every page).
struct SongKeyUse {
  const char* key;
  const char* footer;
  const char* legend;
};
std::vector<SongKeyUse> SongKeyUses(const Control* focus);

bool ScaleClick(App& app, const Control& c);
bool ScaleAdjust(App& app, const Control& c, int delta);
bool ScaleActionX(App& app, const Control& c);
bool ScaleActionY(App& app, const Control& c);

bool ImageClick(App& app, const Control& c);
bool ImageAdjust(App& app, const Control& c, int delta, bool coarse);

// "--" for a rest (negative), else "01".."16".
std::string FormatPatternNumber(int pattern);

// The SONG page's length line: "%d BARS  %d:%02d" with the whole seconds
// the bars last at the tempo (4 beats a bar, the tempo at least 20).
std::string SongLengthText(int bars, float tempo);

}  // namespace fent
