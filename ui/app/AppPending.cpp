// Pages, page handlers and overlays that are not part of the program yet.
// Each is the behaviour of an unbuilt page: the page shows the chrome and an
// empty body, makes no controls and takes no buttons. Whoever builds one
// defines it in its own file (pages in ui/pages/<Name>Page.cpp) and deletes
// its line here in the same change.
#include "ui/app/App.h"
#include "ui/widgets/Palette.h"

namespace fent {

void App::LayoutMarblesPage() {}
void App::DrawMarblesPage(Canvas&) {}
void App::LayoutModPage() {}
void App::DrawModPage(Canvas&) {}
void App::LayoutSysPage() {}
void App::DrawSysPage(Canvas&) {}

// Help overlay.
void App::DrawHelp(Canvas&) {}

// SONG, SCALE and IMAGE rows; MOD page.
bool App::ClickMod(const Control&) { return false; }
bool App::AdjustModControl(const Control&, int, bool) { return false; }



}  // namespace fent
