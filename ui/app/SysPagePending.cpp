// The SYS page and the help overlay are not part of the program yet: the
// page shows the chrome and an empty body with no controls, and the help
// draws nothing. Whoever builds them defines them in their own files and
// deletes this one.
#include "ui/app/App.h"

namespace fent {

void App::LayoutSysPage() {}
void App::DrawSysPage(Canvas&) {}
void App::DrawHelp(Canvas&) {}

}  // namespace fent
