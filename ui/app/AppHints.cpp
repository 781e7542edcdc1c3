// The footer's key hints: the keys of whatever is on top, and on a page the
// keys that do something where the focus is, named for what they do there.
// A key that does nothing on the focused control is left out, so the footer
// never offers a dead key; the handlers it describes are in AppActivate.cpp
// (A), AppAdjust.cpp (A + D-pad, X, Y) and the pages' own files.
//
// Main thread.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/io/PluginExtension.h"
#include "core/module/Engine.h"
#include "core/project/ImageScanParams.h"
#include "core/project/MarblesParams.h"
#include "ui/app/App.h"
#include "ui/pages/ExtraPageHandlers.h"

namespace fent {

namespace {

using Hints = std::vector<std::pair<std::string, std::string>>;

// An empty action leaves the key out.
void Add(Hints& hints, const char* key, const std::string& action) {
  if (!action.empty()) hints.emplace_back(key, action);
}

// The VOICE and SEQ pages: A, A + D-pad and X as the focus has them, Y
// (which plays a note on every control there) and the page's last key.
void AddFocusKeys(Hints& hints, const std::string& a, const std::string& turn, const std::string& x,
                  const char* last_key, const char* last_action) {
  Add(hints, "A", a);
  Add(hints, "A+DPAD", turn);
  Add(hints, "X", x);
  Add(hints, "Y", "PLAY");
  Add(hints, last_key, last_action);
}

// A on a knob that opens its list from four options up and steps through
// fewer; a knob that is not a list (or has nothing to step to) takes no A.
std::string ListOrNext(const ParamDesc* d) {
  if (!d || d->kind != kParamList || d->option_count < 2) return "";
  return d->option_count >= 4 ? "LIST" : "NEXT OPTION";
}

// A on a knob that always steps to its next option.
std::string NextOption(const ParamDesc* d) {
  return d && d->kind == kParamList && d->option_count >= 2 ? "NEXT OPTION" : "";
}

// The SYS rows by what A and A + D-pad do on them.
bool SysRowActs(int row) {
  switch (row) {
    case 1: case 2: case 3: case 4: case 10: case 14: case 20: case 31: return true;
    default: return false;
  }
}
bool SysRowFlips(int row) {
  switch (row) {
    case 11: case 12: case 13: case 21: case 22: case 30: case 32: return true;
    default: return false;
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> App::HintPairs() {
  if (!confirm_prompt.empty()) return {{"A", confirm_yes}, {"B", confirm_no}};
  // The recording screen takes every button itself: only its own keys work.
  if (recording_open) return {{"A", "STOP AND KEEP"}, {"B", "DISCARD"}, {"START", "PLAY/STOP"}};
  if (help_open) return {{"B", "CLOSE HELP"}};
  if (list.open) {
    // A list without a move action changes nothing until A: modules,
    // effects, samples and pictures are too heavy to load row by row.
    Hints hints;
    if (list.Count() > 1) Add(hints, "DPAD", list.on_move ? "CHOOSE (PLAYS LIVE)" : "CHOOSE");
    std::string a = list.row_action ? list.row_action(list.selection) : "";
    if (a.empty()) a = list.on_move ? "KEEP" : "LOAD";
    Add(hints, "A", a);
    Add(hints, "B", "CANCEL");
    return hints;
  }

  const Control* c = SelectedControl();
  const int type = c ? c->type : kCtlNone;
  const int index = c ? c->index : 0;
  const int param = c ? c->param : 0;
  Hints hints;

  if (lock_page_open) {
    // Rows 0..5 are the step's own values (a kit lane has no note); the
    // rows below them are the locks.
    const int k = index - 6;
    if (type == kCtlLockRow && k < 0) {
      Add(hints, "A+DPAD", index == 0 && IsKitVoice(lock_voice) ? "" : "CHANGE");
    } else if (type == kCtlLockRow) {
      Add(hints, "A", NextOption(LockPageParam(k)));
      Add(hints, "A+DPAD", "SET LOCK");
      Add(hints, "Y", "CLEAR LOCK");
    }
    Add(hints, "B", "CLOSE");
    return hints;
  }

  switch (page) {
    case kRack: {
      const bool voice = type == kCtlRackTile && index >= 0 && index < kVoiceCount;
      Add(hints, "A", type == kCtlRackTile ? "OPEN" : "");
      Add(hints, "Y", "PLAY");
      Add(hints, "X", voice ? "MUTE" : "");
      Add(hints, "START", "RUN");
      Add(hints, "L1/R1", "PAGE");
      Add(hints, "SEL+X", "REC WAV");
      return hints;
    }
    case kVoice: {
      Engine* module = VoiceModule(selected_voice);
      const bool sampler = module && module->IsSampler();
      std::string a, edit = "EDIT", x = "LFO";
      switch (type) {
        case kCtlModuleChooser: a = "CHOOSE A MODULE", edit = "", x = ""; break;
        case kCtlModuleName: a = sampler ? "SAMPLE LIST" : "MODEL LIST"; break;
        case kCtlVoiceKnob:
          if (index >= 0 && index < VoiceParamCount(selected_voice)) a = ListOrNext(&VoiceKnobDesc(selected_voice, index));
          break;
        case kCtlLaneKnob: {
          const int l = SelectedLane(selected_voice);
          if (module && l >= 0 && index >= 0 && index < module->SubtrackParamCount(l) && module->SubtrackParams(l))
            a = NextOption(&module->SubtrackParams(l)[index]);
          if (l < 0) x = "";
          break;
        }
        case kCtlLfoCell:
          a = param == 0 || param == 4 ? "LIST" : param == 2 || param == 5 ? "TOGGLE" : "";
          x = "RESET LFO";
          break;
        case kCtlLaneSelector:
          a = index != SelectedLane(selected_voice) ? "SELECT" : "";
          x = "";
          break;
        default: edit = "", x = ""; break;
      }
      AddFocusKeys(hints, a, edit, x, "L2/R2", "VOICE");
      return hints;
    }
    case kSeq: {
      std::string a, turn, x;
      switch (type) {
        case kCtlStep:
          if (IsKitVoice(index)) a = "DRUM LANES";
          else a = "STEP", turn = "NOTE", x = "P-LOCKS";
          break;
        case kCtlLaneStep: a = "STEP", turn = "VELOCITY", x = "P-LOCKS"; break;
        case kCtlPattern: a = "PATTERN"; break;
        case kCtlTrackName: a = KitLanesOpen() ? "BACK" : IsKitVoice(index) ? "DRUM LANES" : "SELECT"; break;
        case kCtlStepField: turn = index == 0 && IsKitVoice(selected_voice) ? "" : "CHANGE"; break;
        case kCtlTrackItem: {
          static const char* const kItemA[] = {"", "", "", "", "LIVE REC", "CLEAR", "COPY", "PASTE"};
          a = index >= 0 && index < 8 ? kItemA[index] : "";
          turn = index >= 0 && index <= 4 ? "CHANGE" : "";
          break;
        }
        default: break;
      }
      AddFocusKeys(hints, a, turn, x, "SEL+A", "LIVE REC");
      return hints;
    }
    case kSong:
      // One list for the footer and the page's own legend.
      for (const SongKeyUse& use : SongKeyUses(c)) Add(hints, use.key, use.footer);
      return hints;
    case kMix: {
      const bool strip = type == kCtlMixerCell && index >= 0 && index < kVoiceCount;
      Add(hints, "A+DPAD", type == kCtlMixerCell ? "EDIT" : "");
      Add(hints, "A", strip && param == 5 ? "MUTE" : strip && param == 6 ? "SOLO" : "");
      Add(hints, "X", strip ? "MUTE" : "");
      Add(hints, "L1/R1", "PAGE");
      return hints;
    }
    case kFx:
      if (type == kCtlFxChooser) {
        Add(hints, "A", "CHOOSE AN EFFECT");
      } else if (type == kCtlFxKnob && FxControlParam(*c)) {
        Add(hints, "A+DPAD", "EDIT");
        Add(hints, "A", NextOption(FxControlParam(*c)));
      } else if (type == kCtlMixerCell) {
        Add(hints, "A+DPAD", "EDIT");  // a return level
      }
      Add(hints, "L1/R1", "PAGE");
      return hints;
    case kMarbles:
      if (type == kCtlMarblesKnob && index >= 0 && index < kMarblesParamCount) {
        Add(hints, "A+DPAD", "EDIT");
        Add(hints, "A", ListOrNext(&MarblesParams()[index]));
      }
      Add(hints, "START", "RUN");
      Add(hints, "L1/R1", "PAGE");
      return hints;
    case kImage:
      if (type == kCtlImageRow && index == 0) {
        Add(hints, "A", "CHOOSE");
      } else if (type == kCtlImageRow && index >= 1 && index <= kImageParamCount) {
        Add(hints, "A", ListOrNext(&ImageScanParams()[index - 1]));
        Add(hints, "A+DPAD", "EDIT");
      }
      Add(hints, "START", "RUN");
      Add(hints, "L1/R1", "PAGE");
      return hints;
    case kMod: {
      // Without a plug-in the page has no controls: only the page keys work.
      PluginExtension* plugin = ModPlugin();
      const int sections = ModSectionsShown();
      if (plugin && type == kCtlModTab) {
        Add(hints, "A+DPAD", sections >= 2 ? "EDIT" : "");
        Add(hints, "A", index != mod_tab ? "SECTION" : "");
      } else if (plugin && type == kCtlModParam) {
        Add(hints, "A+DPAD", "EDIT");
        const bool shown = index >= 0 && index < sections && param >= 0 &&
                           param < plugin->SectionParamCount(index) && plugin->SectionParams(index);
        Add(hints, "A", shown ? ListOrNext(&plugin->SectionParams(index)[param]) : "");
      }
      Add(hints, "X", sections >= 2 ? "NEXT SECTION" : "");
      Add(hints, "L1/R1", "PAGE");
      return hints;
    }
    case kScale:
      if (type == kCtlScaleRow) {
        Add(hints, "A", param == 2 || param == 3 ? "TOGGLE" : "LIST");
        Add(hints, "A+DPAD", "CHANGE");
        Add(hints, "X", "COPY TO ALL");
        Add(hints, "Y", "PLAY");
      }
      return hints;
    case kSys:
      if (type == kCtlSysRow) {
        Add(hints, "A", SysRowActs(index) ? "SELECT" : SysRowFlips(index) ? "TOGGLE" : "");
        Add(hints, "A+DPAD", SysRowActs(index) ? "" : "CHANGE");
      }
      Add(hints, "B", "BACK");
      return hints;
    default: return hints;
  }
}

}  // namespace fent
