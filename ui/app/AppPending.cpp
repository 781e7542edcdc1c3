// Pages, page handlers and overlays that are not part of the program yet.
// Each is the behaviour of an unbuilt page: the page shows the chrome and an
// empty body, makes no controls and takes no buttons. Whoever builds one
// defines it in its own file (pages in ui/pages/<Name>Page.cpp) and deletes
// its line here in the same change.
#include "ui/app/App.h"
#include "ui/widgets/Palette.h"

namespace fent {

void App::LayoutSongPage() {}
void App::DrawSongPage(Canvas&) {}
void App::LayoutMixPage() {}
void App::DrawMixPage(Canvas&) {}
void App::LayoutFxPage() {}
void App::DrawFxPage(Canvas&) {}
void App::LayoutMarblesPage() {}
void App::DrawMarblesPage(Canvas&) {}
void App::LayoutImagePage() {}
void App::DrawImagePage(Canvas&) {}
void App::LayoutModPage() {}
void App::DrawModPage(Canvas&) {}
void App::LayoutScalePage() {}
void App::DrawScalePage(Canvas&) {}
void App::LayoutSysPage() {}
void App::DrawSysPage(Canvas&) {}

// Help overlay.
void App::DrawHelp(Canvas&) {}

// SONG, SCALE and IMAGE rows; MOD page.
bool App::ClickExtra(const Control&) { return false; }
bool App::ClickMod(const Control&) { return false; }
bool App::AdjustExtraControl(const Control&, int, bool) { return false; }
bool App::AdjustModControl(const Control&, int, bool) { return false; }
bool App::ExtraActionX(const Control&) { return false; }
bool App::ExtraActionY(const Control&) { return false; }

// Sampler screens and sample recording.
void App::OpenSamplePicker(int) {}
void App::UpdateRecording() {}
bool App::RecordingButton(int) { return true; }
void App::StartRecording(int, int) {}
void App::StopRecording(bool) {}
void App::DrawRecordingOverlay(Canvas&) {}
void App::ReloadVoiceSamples() {}
bool App::LoadSample(int, const std::string&) { return false; }


}  // namespace fent
