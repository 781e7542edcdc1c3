// What the SYS page's rows show, apart from the drawing, so the texts can be
// checked on their own.
//
// Main thread only.
#pragma once

#include <string>

namespace fent {

class App;

// The value text of a SYS row (empty for rows that only act).
std::string SysRowValue(App& app, int row);

// The program's version as the SYS page shows it.
inline constexpr const char* kVersionLine = "FENTROLA 0.14.0";

}  // namespace fent
