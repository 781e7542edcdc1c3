// The list overlay as the App drives it, and the knob option picker.
#include <algorithm>
#include <cmath>

#include "core/engine/AudioEvent.h"
#include "core/project/SharedValue.h"
#include "ui/app/App.h"

namespace fent {

// Hands the rows and a move callback to the list overlay; the test shows a move changing the knob
// at once, before anything is committed.
void App::OpenList(const std::string& title, std::vector<std::string> items, int selection,
                   uint32_t accent, std::function<void(int)> move_action) {
  list.Open(title, std::move(items), selection, accent, std::move(move_action));
}

void App::CloseList(bool commit) { list.Close(commit); }

bool App::ListButton(int button) {
  switch (button) {
    // A keeps the chosen row; B, Select and Menu close without commit, which the test shows
    // putting the option in use back.
    case kA: CloseList(true); break;
    case kB:
    case kSelect:
    case kMenu: CloseList(false); break;
    case kY:
      // Audition while choosing: the Y action of the page's focused control.
      if (Control* c = SelectedControl()) {
        const Control copy = *c;
        ActionY(copy);
      }
      break;
    case kStart: PushEvent(kTogglePlay); break;
    default: list.Navigate(button); break;
  }
  // Every button counts as handled while the list is open.
  return true;
}

void App::OpenModelPicker(int voice, int param) {
  if (voice < 0 || voice >= kVoiceCount) return;
  const int count = VoiceParamCount(voice);
  // A negative param picks the voice's first list knob; if the voice has none, nothing opens.
  if (param < 0) {
    for (int i = 0; i < count && param < 0; ++i) {
      if (VoiceKnobDesc(voice, i).kind == kParamList) param = i;
    }
    if (param < 0) return;
  }
  if (param >= count) return;
  const ParamDesc& d = VoiceKnobDesc(voice, param);
  if (d.kind != kParamList) return;
  const int k = std::max(d.option_count, 0);
  std::vector<std::string> items;
  for (int i = 0; i < k; ++i) items.push_back(d.option_labels ? SafeText(d.option_labels[i]) : "");
  int selection = 0;
  const float value = SharedLoad(project->voice[voice].values[param]);
  // Rounds to the nearest step, so a value read back with six digits lands on its option: 0.833333
  // with seven options gives floor(4.999998 + 0.5) = 5. NaN, infinity or fewer than two options
  // keep row 0.
  if (k >= 2 && std::isfinite(value)) {
    selection = static_cast<int>(std::clamp(std::floor(value * static_cast<float>(k - 1) + 0.5f),
                                            0.0f, static_cast<float>(k - 1)));
  }
  const std::string title = TrackName(voice) + "  " + SafeText(d.name);
  // PickKnobOption: every move is heard at the next audio block.
  OpenList(title, std::move(items), selection, TrackColour(voice), [this, voice, param, k](int row) {
    // The inverse of the rounding above: row 5 of seven stores 5/6, and fewer than two options
    // store 0.
    SharedStore(project->voice[voice].values[param],
                k < 2 ? 0.0f : static_cast<float>(row) / static_cast<float>(k - 1));
  });
}

}  // namespace fent
