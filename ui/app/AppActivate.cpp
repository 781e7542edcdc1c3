// What A does on the focused control (on release), the confirm dialog and the
// actions it confirms, and the option lists A opens.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/engine/AudioEngine.h"
#include "core/project/DemoProject.h"
#include "core/project/MarblesParams.h"
#include "core/project/SharedValue.h"
#include "core/io/MidiIo.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "ui/app/App.h"
#include "ui/widgets/LfoShapes.h"
#include "ui/widgets/StepParamValue.h"

namespace fent {

namespace {

// Steps are copied field by field, each value whole, since the audio thread
// reads (and while live recording writes) them as the copy runs.
void CopyStep(Step& to, const Step& from) {
  // Each field is read whole and stored whole, one after another: the audio thread may see a step
  // partly copied for a moment, but never a single value half written.
  SharedStore(to.on, SharedLoad(from.on));
  SharedStore(to.note, SharedLoad(from.note));
  SharedStore(to.velocity, SharedLoad(from.velocity));
  SharedStore(to.length, SharedLoad(from.length));
  SharedStore(to.probability, SharedLoad(from.probability));
  SharedStore(to.ratchet, SharedLoad(from.ratchet));
  SharedStore(to.micro, SharedLoad(from.micro));
  // Every lock slot is copied, empty ones included, so the destination keeps no lock the source
  // lacks.
  for (int k = 0; k < kLockCount; ++k) SharedStore(to.locks[k], SharedLoad(from.locks[k]));
}

// Serves both copy (track into clipboard) and paste (clipboard into track): length, rate, the main
// steps and every lane's steps all travel, whatever the voice.
void CopyTrack(Track& to, const Track& from) {
  SharedStore(to.length, SharedLoad(from.length));
  SharedStore(to.rate, SharedLoad(from.rate));
  for (int s = 0; s < kStepCount; ++s) CopyStep(to.steps[s], from.steps[s]);
  for (int l = 0; l < kLaneCount; ++l)
    for (int s = 0; s < kStepCount; ++s) CopyStep(to.lanes[l][s], from.lanes[l][s]);
}

// FlipFlag treats any nonzero value as on, so a stored 2 flips to 0; FlipSetting does the same for
// settings, turning only 0 into 1.
void FlipFlag(uint8_t& field) { SharedStore(field, static_cast<uint8_t>(SharedLoad(field) ? 0 : 1)); }
void FlipSetting(int32_t& field) { SharedStore(field, SharedLoad(field) == 0 ? 1 : 0); }

// Maps a 0..1 value onto n evenly spaced options by rounding, clamped to 0..n-1. For n = 4 and
// value 0.5: floor(0.5 * 3 + 0.5) = 2. A value that is not finite, or n below 2, gives option 0.
int OptionOf(float value, int n) {
  if (n < 2 || !std::isfinite(value)) return 0;
  return static_cast<int>(std::clamp(std::floor(value * static_cast<float>(n - 1) + 0.5f), 0.0f,
                                     static_cast<float>(n - 1)));
}

// One entry per option; with no label table every entry is empty, and a null label becomes an
// empty string.
std::vector<std::string> OptionLabels(const ParamDesc& d) {
  std::vector<std::string> items;
  for (int i = 0; i < d.option_count; ++i)
    items.push_back(d.option_labels ? SafeText(d.option_labels[i]) : "");
  return items;
}

}  // namespace

// Confirm is Ask with the standard key names.
void App::Confirm(const std::string& text, std::function<void()> action) {
  Ask(text, "CONFIRM", "CANCEL", std::move(action));
}

// Nothing runs here: the prompt, the two key names and the action are stored, replacing any
// question already pending.
void App::Ask(const std::string& text, const std::string& yes, const std::string& no,
              std::function<void()> action) {
  confirm_prompt = text;
  confirm_yes = yes;
  confirm_no = no;
  confirm_action = std::move(action);
}

// The page handlers get the control first; only when neither takes it does the switch below act on
// it, always for the selected voice.
void App::Click(const Control& c) {
  if (ClickExtra(c)) return;
  if (ClickMod(c)) return;
  const int sv = selected_voice;
  VoiceParams& voice = project->voice[sv];
  switch (c.type) {
    case kCtlRackTile:
      // The tile is remembered even when its index opens no page; voice tiles open the VOICE page
      // after selecting that voice.
      rack_tile = c.index;
      if (c.index >= 0 && c.index < kVoiceCount) {
        SelectVoice(c.index);
        SetPage(kVoice);
      } else if (c.index == kTrackMixer) {
        SetPage(kMix);
      } else if (c.index == kTrackFx) {
        SetPage(kFx);
      }
      return;
    case kCtlVoiceKnob: {
      // A acts only on list knobs. Lists of fewer than 4 options cycle in place and the new value
      // goes to RecordLiveLock; longer lists open a picker instead.
      if (c.index < 0 || c.index >= VoiceParamCount(sv)) return;
      const ParamDesc& d = VoiceKnobDesc(sv, c.index);
      if (d.kind != kParamList) return;
      if (d.option_count < 4) {
        SharedStore(voice.values[c.index], NextOptionValue(SharedLoad(voice.values[c.index]), d.option_count));
        RecordLiveLock(sv, c.index, SharedLoad(voice.values[c.index]));
      } else {
        OpenModelPicker(sv, c.index);
      }
      return;
    }
    case kCtlLfoCell:
      if (c.index < 0 || c.index >= kRouteCount) return;
      // Column 0 opens the shape list, column 4 the destination list, columns 2 and 5 step one
      // fine notch as A + D-pad would; other columns ignore A.
      if (c.param == 0) OpenLfoSourceList(c.index);
      else if (c.param == 4) OpenLfoDestinationList(c.index);
      else if (c.param == 2 || c.param == 5) AdjustControl(c, 1, false);
      return;
    case kCtlStep: {
      if (c.index < 0 || c.index >= kVoiceCount) return;
      // On a kit voice, A on its step row opens the kit lanes rather than toggling a step.
      if (IsKitVoice(c.index)) {
        kit_lanes_open = true;
        RebuildControls();
        return;
      }
      // The column plus 16 per step page: column 3 on page 2 is step 35.
      const int step = c.param + 16 * step_page;
      if (step < 0 || step >= kStepCount) return;
      FlipFlag(EditTrack(c.index).steps[step].on);
      return;
    }
    case kCtlTrackItem:
      switch (c.index) {
        case 4:
          // Live recording is a toggle on the engine's atomic, so the audio thread sees it without
          // the mutex.
          engine->live_record.store(!engine->live_record.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
          return;
        case 5:
          // The prompt names the voice selected now, but the action clears the track of whichever
          // voice is selected when it is confirmed.
          Confirm("CLEAR TRACK " + std::to_string(sv + 1) + "?", [this] {
            // ConfirmClearTrack: every step and lane step back to the default;
            // length and rate stay.
            Track& t = EditTrack(selected_voice);
            const Step blank = DefaultStep();
            // Only the steps and lane steps are overwritten with the default step.
            for (int s = 0; s < kStepCount; ++s) CopyStep(t.steps[s], blank);
            for (int l = 0; l < kLaneCount; ++l)
              for (int s = 0; s < kStepCount; ++s) CopyStep(t.lanes[l][s], blank);
            ShowMessage("TRACK CLEARED");
          });
          return;
        case 6:
          // The copy is whole, lanes included, and clipboard_valid stays set, so one copy can be
          // pasted any number of times.
          CopyTrack(clipboard, EditTrack(sv));
          clipboard_valid = true;
          ShowMessage("TRACK COPIED");
          return;
        case 7:
          // Until something has been copied the clipboard holds nothing to paste.
          if (!clipboard_valid) {
            ShowMessage("CLIPBOARD EMPTY");
            return;
          }
          CopyTrack(EditTrack(sv), clipboard);
          ShowMessage("TRACK PASTED");
          return;
        default: return;
      }
    case kCtlPattern:
      // The pattern change goes through the event queue with the pattern in a, not written into
      // the project.
      if (c.index >= 0 && c.index < kPatternCount) PushEvent(kSetPattern, 0, c.index);
      return;
    case kCtlMixerCell:
      if (c.index < 0 || c.index >= kVoiceCount) return;
      // Column 5 flips mute and column 6 solo; other columns ignore A.
      if (c.param == 5) FlipFlag(project->mixer[c.index].mute);
      else if (c.param == 6) FlipFlag(project->mixer[c.index].solo);
      return;
    case kCtlFxKnob: {
      const ParamDesc* d = FxControlParam(c);
      if (!d || d->kind != kParamList) return;
      // An effect list knob steps to its next option.
      float& v = project->fx[c.index].params[c.param];
      SharedStore(v, NextOptionValue(SharedLoad(v), d->option_count));
      return;
    }
    case kCtlSysRow: ClickSysRow(c.index); return;
    case kCtlLockRow: {
      // Lock rows begin at index 6, so row 6 edits lock 0.
      const int k = c.index - 6;
      const ParamDesc* d = LockPageParam(k);
      if (k < 0 || k >= kLockCount || !d || d->kind != kParamList) return;
      Step* s = LockPageStep();
      const int n = d->option_count;
      const uint16_t lock = SharedLoad(s->locks[k]);
      // An unlocked parameter starts from its base value; a lock maps 0..65534 onto 0..1.
      const float value = lock == kLockNone ? LockPageBaseValue(k) : static_cast<float>(lock) / 65534.0f;
      const int i = OptionOf(value, n);
      // The next option, wrapping, encoded back onto 0..65534: with 3 options, option 0 becomes
      // 32767 and option 2 wraps to 0.
      const uint16_t next =
          n > 1 ? static_cast<uint16_t>(static_cast<float>((i + 1) % n) * 65534.0f / static_cast<float>(n - 1)) : 0;
      SharedStore(s->locks[k], next);
      return;
    }
    case kCtlModuleName: {
      Engine* module = VoiceModule(sv);
      // A sampler's module name opens its sample list; any other voice opens the model picker with
      // -1 as the parameter.
      if (module && module->IsSampler()) OpenSamplePicker(sv);
      else OpenModelPicker(sv, -1);
      return;
    }
    case kCtlMarblesKnob: {
      if (c.index < 0 || c.index >= kMarblesParamCount) return;
      const ParamDesc& d = MarblesParams()[c.index];
      if (d.kind != kParamList) return;
      // Same rule as voice knobs: short lists cycle in place, longer ones open a list, with no
      // live lock recorded.
      if (d.option_count < 4) {
        float& v = project->marbles[c.index];
        SharedStore(v, NextOptionValue(SharedLoad(v), d.option_count));
      } else {
        OpenMarblesList(c.index);
      }
      return;
    }
    case kCtlModuleChooser: OpenEnginePicker(sv); return;
    case kCtlFxChooser:
      if (c.index >= 0 && c.index < kFxSlotCount) OpenEffectPicker(c.index);
      return;
    case kCtlLaneSelector:
      // The lane index is clamped to -1..kLaneCount-1 before the controls are rebuilt for it.
      lane[sv] = std::clamp(c.index, -1, kLaneCount - 1);
      RebuildControls();
      return;
    case kCtlLaneKnob: {
      const int l = SelectedLane(sv);
      Engine* module = VoiceModule(sv);
      // Refuses when no lane is selected, there is no module, or the knob is beyond that lane's
      // parameters.
      if (l < 0 || !module || c.index < 0 || c.index >= ModuleSubtrackParamCount(module, l)) return;
      const ParamDesc* table = module->SubtrackParams(l);
      if (!table || table[c.index].kind != kParamList) return;
      float& v = voice.sub_values[l][c.index];
      SharedStore(v, NextOptionValue(SharedLoad(v), table[c.index].option_count));
      return;
    }
    case kCtlLaneStep: {
      const int step = c.param + 16 * step_page;
      if (c.index < 0 || c.index >= kLaneCount || step < 0 || step >= kStepCount) return;
      Step& s = EditTrack(sv).lanes[c.index][step];
      // The note is reset to 0 whether the step turns on or off, and the focus moves to the
      // toggled step.
      SharedStore(s.note, static_cast<uint8_t>(0));
      FlipFlag(s.on);
      focus_lane = c.index;
      focus_lane_step = step;
      return;
    }
    case kCtlTrackName:
      // A on the track name toggles the kit lanes. Controls are rebuilt before FocusControl, since
      // the focus can only land on a control in the new list.
      if (KitLanesOpen()) {
        kit_lanes_open = false;
        RebuildControls();
        FocusControl(kCtlTrackName, selected_voice, 0);
        return;
      }
      SelectVoice(c.index);
      if (IsKitVoice(selected_voice)) {
        kit_lanes_open = true;
        RebuildControls();
        FocusControl(kCtlLaneStep, 0, 0);
      }
      return;
    default: return;
  }
}

void App::ClickSysRow(int row) {
  switch (row) {
    case 1:
      // Nothing to load, so nothing to lose: no question to answer first.
      if (SlotIsEmpty(current_slot)) {
        ShowMessage("SLOT IS EMPTY");
        return;
      }
      Confirm("LOAD SLOT " + std::to_string(current_slot + 1) + "? UNSAVED CHANGES ARE LOST",
              [this] { LoadSlot(current_slot); });
      return;
    // SaveSlotAsking decides whether the save needs a question first.
    case 2: SaveSlotAsking(current_slot); return;
    case 3: Confirm("START A NEW EMPTY PROJECT?", [this] { ReplaceProject(false); }); return;
    case 4: Confirm("LOAD THE DEMO GROOVE?", [this] { ReplaceProject(true); }); return;
    case 10:
      // The MIDI rescan is only a flag for the MIDI side to act on; the audio-input rescan runs
      // only when the program entry set its hook.
      if (midi) midi->rescan.store(true, std::memory_order_relaxed);
      if (audio_inputs.rescan) audio_inputs.rescan();
      ShowMessage("SCANNING MIDI PORTS + AUDIO INPUTS");
      return;
    case 11: FlipSetting(settings->midi_keys_to_selected); return;
    case 12: FlipSetting(settings->midi_clock_in); return;
    case 13: FlipSetting(settings->midi_clock_out); return;
    case 14: SetPage(kScale); return;
    case 20: ToggleMixRecording(); return;
    // Toggles 24 and 16 bits; any other stored value becomes 24.
    case 21: SharedStore(settings->record_bits, SharedLoad(settings->record_bits) == 24 ? 16 : 24); return;
    case 22: FlipSetting(settings->record_stems); return;
    case 30: FlipSetting(settings->swap_ab); return;
    case 31: Confirm("QUIT FENTROLA? (PROJECT IS AUTOSAVED)", [this] { QuitFromMenu(); }); return;
    case 32: {
      // When the joystick modulation is turned off, every stick axis in the engine is set back to
      // 0, so no deflection stays applied.
      const bool was_on = SharedLoad(settings->joystick_mod) != 0;
      FlipSetting(settings->joystick_mod);
      if (was_on) {
        for (int k = 0; k < kStickAxisCount; ++k) engine->stick[k].store(0.0f, std::memory_order_relaxed);
      }
      return;
    }
    default: return;
  }
}

void App::ReplaceProject(bool demo) {
  // Playback is stopped first, and the project is swapped under the engine mutex; slot bookkeeping
  // (-1: from no slot) and the file reloads follow outside the lock, and the message lists what
  // could not be loaded.
  PushEvent(kStop);
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    if (demo) LoadDemoProject(*project, *engine);
    else ResetProject(*project, *engine);
  }
  ProjectReplaced(-1);
  const FilesNotLoaded missed = ReloadProjectFiles();
  ShowMessage(WithNotLoaded(demo ? "DEMO LOADED" : "NEW PROJECT", missed));
}

void App::OpenLfoSourceList(int route) {
  const int sv = selected_voice;
  // The list opens on the current shape's row, or row 0 when it is not listed. The action runs as
  // the highlight moves and writes to the voice selected at that moment, using its own copy of the
  // shape codes.
  const int current = SharedLoad(project->voice[sv].lfo[route].source);
  const ModOutputNames outputs = ModOutputs();
  const std::vector<int> sources = LfoShapeList(current, outputs);
  std::vector<std::string> items;
  int selected = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    items.push_back(LfoShapeName(static_cast<unsigned>(sources[i]), outputs));
    if (sources[i] == current) selected = static_cast<int>(i);
  }
  char title[32];
  std::snprintf(title, sizeof(title), "LFO %d  SHAPE", route + 1);
  // PickLfoShape, applied live as the highlight moves.
  OpenList(title, std::move(items), selected, TrackColour(sv), [this, route, sources](int pos) {
    if (pos < 0 || pos >= static_cast<int>(sources.size())) return;
    SharedStore(project->voice[selected_voice].lfo[route].source, static_cast<uint8_t>(sources[pos]));
  });
}

void App::OpenLfoDestinationList(int route) {
  const int sv = selected_voice;
  const std::vector<int> codes = ModDestinations(sv);
  Engine* module = VoiceModule(sv);
  LfoRoute& r = project->voice[sv].lfo[route];
  const int current = SharedLoad(r.dest);
  std::vector<std::string> items;
  int selected = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == kRouteDestAmp) {
      items.push_back("AMP (TREMOLO)");
    } else if (code == kRouteDestNone) {
      items.push_back("--- (OFF)");
    } else if (code >= kRouteDestSubBase && module) {
      // Lane destinations take 12 codes per lane: kRouteDestSubBase + 29 is lane 2, parameter 5.
      const int k = (code - kRouteDestSubBase) / 12;
      const int j = (code - kRouteDestSubBase) % 12;
      const ParamDesc* table = module->SubtrackParams(k);
      items.push_back(std::string(SafeText(module->SubtrackName(k))) + ": " +
                      (table ? SafeText(table[j].short_name) : ""));
    } else {
      items.push_back(ModDestinationLabel(sv, code));
    }
    if (code == current) selected = static_cast<int>(i);
  }
  char title[40];
  std::snprintf(title, sizeof(title), "LFO %d  DESTINATION", route + 1);
  // The depth and the row at opening are kept so that going back to that row restores the route as
  // it was.
  const float initial_depth = SharedLoad(r.depth);
  const int initial_row = selected;
  // PickLfoDestination, applied live. A route that gets a destination while
  // its depth is 0 is given depth 0.3 so that it is heard; going back to the
  // row the list opened on (a cancel) also restores the depth it had.
  OpenList(title, std::move(items), selected, TrackColour(sv),
           [this, route, codes, initial_depth, initial_row](int pos) {
             LfoRoute& route_ref = project->voice[selected_voice].lfo[route];
             // The row is clamped into the code list before it is used.
             const int p = std::clamp(pos, 0, static_cast<int>(codes.size()) - 1);
             SharedStore(route_ref.dest, static_cast<int16_t>(codes[p]));
             if (p == initial_row) {
               SharedStore(route_ref.depth, initial_depth);
             } else if (codes[p] != kRouteDestNone && SharedLoad(route_ref.depth) == 0.0f) {
               SharedStore(route_ref.depth, 0.3f);
             }
           });
}

void App::OpenMarblesList(int knob) {
  // The list opens on the option the stored value rounds to; a picked row is stored as pos / (n -
  // 1): with 5 options, row 2 stores 0.5.
  const ParamDesc& d = MarblesParams()[knob];
  const int n = d.option_count;
  OpenList(std::string("MARBLES  ") + SafeText(d.name), OptionLabels(d),
           OptionOf(SharedLoad(project->marbles[knob]), n), 0xFFA0B4FFu,
           [this, knob, n](int pos) {
             // PickMarblesOption.
             SharedStore(project->marbles[knob],
                         n < 2 ? 0.0f : static_cast<float>(pos) / static_cast<float>(n - 1));
           });
}

}  // namespace fent
