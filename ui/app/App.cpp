// Construction and the small queries every page shares.
#include "ui/app/App.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "core/text/NameText.h"
#include "ui/widgets/FileNameField.h"

namespace fent {

App::App(ProjectState* project_in, Settings* settings_in, AudioEngine* engine_in,
         MixRecorder* recorder_in, MidiIo* midi_in, const std::string& data_dir_in)
    : project(project_in),
      settings(settings_in),
      engine(engine_in),
      recorder(recorder_in),
      midi(midi_in),
      data_dir(data_dir_in),
      kept_voice_values(kVoiceCount * kMaxRegistryEntries),
      kept_fx_values(kFxSlotCount * 16) {
  // The clipboard starts as a reset track, and every pressed_as slot starts at -1.
  ResetTrack(clipboard);
  std::fill(std::begin(pressed_as), std::end(pressed_as), -1);
}

App::~App() = default;

// --- Voices and their modules ---

Engine* App::VoiceModule(int voice) const {
  // Returns null for an out-of-range voice or when there is no engine, so voice lookups below can
  // pass any index.
  if (voice < 0 || voice >= kVoiceCount || !engine) return nullptr;
  return engine->voices[voice].engine;
}

int App::VoiceParamCount(int voice) const {
  // The common voice parameters are added to the module's own count, so a voice with no module
  // still reports kCommonVoiceParamCount.
  return ModuleParamCount(VoiceModule(voice)) + kCommonVoiceParamCount;
}

int App::VoiceSubtrackCount(int voice) const { return ModuleSubtrackCount(VoiceModule(voice)); }

const ParamDesc& App::VoiceKnobDesc(int voice, int i) const {
  return VoiceParamDesc(VoiceModule(voice), i);
}

uint32_t App::TrackColour(int track) {
  // Indices below kTrackMixer are voices, kTrackMixer is the mixer, and anything above it is the
  // FX rack.
  if (track == kTrackMixer) return 0xFFE8EDF7u;
  if (track > kTrackMixer) return 0xFFFF7AD9u;
  Engine* module = VoiceModule(track);
  if (!module) return 0xFFD8E0F0u;
  // Only the module colour's low 24 bits are kept, and alpha is forced to opaque.
  return 0xFF000000u | (module->Identity().colour & 0xFFFFFFu);
}

std::string App::TrackName(int track) {
  if (track == kTrackMixer) return "MIXER";
  if (track > kTrackMixer) return "FX RACK";
  Engine* module = VoiceModule(track);
  return module ? SafeText(module->Name()) : "";
}

// --- Messages and events ---

void App::ShowMessage(const std::string& text) {
  message = text;
  message_name_at = message_name_size = 0;
  message_timer = kMessageSeconds;
}

void App::ShowMessage(const std::string& before, const std::string& name, const std::string& after) {
  // The one-argument form runs first because it zeroes the name span. For before "saved " and name
  // "KIT", the span is then set to offset 6 and length 3.
  ShowMessage(before + name + after);
  message_name_at = before.size();
  message_name_size = name.size();
}

bool App::FileNameUsable(const std::string& name, const std::string& held) {
  // A name equal to the one already held is accepted unless it has a line break, so an existing
  // name need not pass the check again.
  if (name == held && !HoldsLineBreak(name)) return true;
  const std::optional<FileNameRefusal> refusal = RefuseFileName(name);
  if (!refusal) return true;
  std::printf("[fentrola] file name \"%s\" refused: %s%s%s\n", ShowControlCharacters(name).c_str(),
              refusal->before.c_str(), refusal->name.c_str(), refusal->after.c_str());
  ShowMessage(refusal->before, refusal->name, refusal->after);
  return false;
}

void App::PushEvent(int kind, int voice, int a, int b, int c) {
  if (!engine) return;
  // Each argument is narrowed to uint8_t. With no engine the event is dropped and event_tap is not
  // called either.
  AudioEvent e{static_cast<uint8_t>(kind), static_cast<uint8_t>(voice), static_cast<uint8_t>(a),
               static_cast<uint8_t>(b), static_cast<uint8_t>(c)};
  // The tap sees the event before it goes into the engine's queue.
  if (event_tap) event_tap(e);
  engine->PushEvent(e);
}

// --- Controls and focus ---

Control* App::SelectedControl() {
  if (controls.empty()) return nullptr;
  // The lock page has its own focus index; the other pages each keep one per page. The clamped
  // value is written back. The pointer returned is valid only until controls is next cleared.
  int& f = lock_page_open ? lock_focus : focus[page];
  f = std::clamp(f, 0, static_cast<int>(controls.size()) - 1);
  return &controls[f];
}

void App::FocusControl(int type, int index, int param) {
  int found = -1;
  // The scan does not stop at a match, so the last matching control wins. With no match, the focus
  // is left unchanged.
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    const Control& c = controls[i];
    if (c.type == type && c.index == index && c.param == param) found = i;
  }
  if (found < 0) return;
  if (lock_page_open) lock_focus = found;
  else focus[page] = found;
}

void App::SetPage(int new_page) {
  if (preview_held) {
    // A held preview note is released before the page changes, so it does not keep sounding.
    PushEvent(kNoteOff, preview_voice, preview_note);
    preview_held = false;
  }
  // These are worked out before page is overwritten, because they compare the old page with the
  // new one.
  const bool opening_seq = new_page == kSeq && page != kSeq;
  const bool opening_voice = new_page == kVoice && page != kVoice;
  // The SYS page names what each slot holds as it is now.
  if (new_page == kSys) ForgetSlotSummaries();
  page = std::clamp(new_page, 0, kPageCount - 1);
  lock_page_open = false;
  RebuildControls();
  if (opening_voice) FocusSampleName();
  if (opening_seq && !KitLanesOpen()) {
    // What A changes must be what the page shows: the focus goes to the
    // selected voice's row, in the step column it was in.
    int column = 0;
    // SelectedControl now refers to the rebuilt page at its saved focus index; only a step control
    // there gives a column.
    if (Control* c = SelectedControl(); c && c->type == kCtlStep) column = c->param;
    FocusControl(kCtlStep, selected_voice, column);
  }
}

void App::RebuildControls() {
  if (lock_page_open) {
    controls.clear();
    // The lock page uses custom_layout when one is set, and its own layout otherwise.
    if (custom_layout) custom_layout(*this);
    else LayoutLockPage();
    return;
  }
  if (page != kSong) {
    controls.clear();
    LayoutPage();
    return;
  }
  // The SONG page keeps the focus on the same element across a rebuild,
  // since inserting or deleting rows moves the elements in the list.
  bool had = false;
  Control noted;
  if (Control* c = SelectedControl()) {
    had = true;
    noted = *c;
    if (c->type == kCtlSongRow) song_row = c->index;
  }
  // song_row is kept within the song's length, which is itself held to 1..kSongRowCount. A stored
  // length of 0 therefore gives row 0.
  const int length = std::clamp(SharedLoad(project->song_length), 1, kSongRowCount);
  song_row = std::clamp(song_row, 0, length - 1);
  controls.clear();
  LayoutPage();
  // Focus is found again by type, index and param rather than by position. If the element is gone,
  // the focus index stays where it was.
  if (had) FocusControl(noted.type, noted.index, noted.param);
}

void App::SelectVoice(int voice) {
  // The voice wraps in both directions, so -1 becomes kVoiceCount - 1.
  int v = ((voice % kVoiceCount) + kVoiceCount) % kVoiceCount;
  if (engine) {
    const int owner = engine->owner[v];
    // When the engine names an owner voice in range, the selection goes to that owner instead.
    if (owner >= 0 && owner < kVoiceCount) v = owner;
  }
  selected_voice = v;
  // A relaxed store is used, because only the value itself is shared with the engine, with no
  // ordering against other data.
  if (engine) engine->selected_voice.store(v, std::memory_order_relaxed);
  rack_tile = v;
  if (page == kSeq) {
    RebuildControls();
    int column = 0;
    if (Control* c = SelectedControl(); c && c->type == kCtlStep) column = c->param;
    FocusControl(kCtlStep, v, column);
  } else if (page == kVoice && !lock_page_open) {
    RebuildControls();
    FocusSampleName();
  }
}

void App::FocusSampleName() {
  if (page != kVoice || lock_page_open || !VoiceIsSampler(selected_voice)) return;
  // A sampler voice's page opens on the sample name, where A lists the
  // samples as the footer says; the module box above it would instead offer
  // to replace the sampler.
  const Control* c = SelectedControl();
  // The focus is moved only when nothing is selected or when the module chooser is selected; any
  // other choice the user made is kept.
  if (c && c->type != kCtlModuleChooser) return;
  for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
    if (controls[i].type == kCtlModuleName) {
      focus[page] = i;
      return;
    }
  }
}

int App::EditPattern() const {
  if (!engine) return 0;
  const int queued = engine->queued_pattern.load(std::memory_order_relaxed);
  // A queued pattern, when there is one (not negative), is edited in place of the one playing.
  const int p = queued >= 0 ? queued : engine->current_pattern.load(std::memory_order_relaxed);
  return std::clamp(p, 0, kPatternCount - 1);
}

Track& App::EditTrack(int voice) {
  return project->track[EditPattern()][std::clamp(voice, 0, kVoiceCount - 1)];
}

bool App::KitLanesOpen() { return kit_lanes_open && VoiceSubtrackCount(selected_voice) > 0; }

int App::SelectedLane(int voice) {
  if (voice < 0 || voice >= kVoiceCount) return -1;
  const int n = VoiceSubtrackCount(voice);
  if (n < 1) return -1;
  int l = lane[voice];
  // When no lane is stored and the module has no knobs of its own, the first lane is taken, since
  // there is nothing else to edit.
  if (l < 0 && ModuleParamCount(VoiceModule(voice)) == 0) l = 0;
  // The result is -1 for no lane, or a lane below both the subtrack count and kLaneCount.
  return std::clamp(l, -1, std::min(n, kLaneCount) - 1);
}

Step* App::FocusedStep() {
  if (lock_page_open) return LockPageStep();
  Control* c = SelectedControl();
  if (c && c->type == kCtlLaneStep) {
    // The position is remembered with the page offset: param 3 on step_page 2 is step 35.
    focus_lane = c->index;
    focus_lane_step = c->param + 16 * step_page;
  }
  Track& selected_track = EditTrack(selected_voice);
  if (KitLanesOpen()) {
    // With kit lanes open, the remembered lane step is returned even when the selected control is
    // not a lane step.
    return &selected_track.lanes[std::clamp(focus_lane, 0, kLaneCount - 1)]
                                [std::clamp(focus_lane_step, 0, kStepCount - 1)];
  }
  if (c && c->type == kCtlStep) {
    const int step = std::clamp(c->param + 16 * step_page, 0, kStepCount - 1);
    // A step control edits its own row's voice, which may differ from the selected voice.
    return &EditTrack(c->index).steps[step];
  }
  return &selected_track.steps[std::clamp(16 * step_page, 0, kStepCount - 1)];
}

Step* App::LockPageStep() {
  Track& track = EditTrack(lock_voice);
  const int step = std::clamp(lock_step, 0, kStepCount - 1);
  if (lock_lane < 0) return &track.steps[step];
  // A negative lock_lane is handled above, so only the upper bound is needed here.
  return &track.lanes[std::min(lock_lane, kLaneCount - 1)][step];
}

int App::LockPageParamCount() {
  if (lock_lane < 0) return VoiceParamCount(lock_voice);
  return ModuleSubtrackParamCount(VoiceModule(lock_voice), std::min(lock_lane, kLaneCount - 1));
}

const ParamDesc* App::LockPageParam(int i) {
  // The range check uses the count for the same lane choice, so the table lookups below stay in
  // bounds.
  if (i < 0 || i >= LockPageParamCount()) return nullptr;
  if (lock_lane < 0) return &VoiceKnobDesc(lock_voice, i);
  Engine* module = VoiceModule(lock_voice);
  const ParamDesc* table = module ? module->SubtrackParams(std::min(lock_lane, kLaneCount - 1)) : nullptr;
  return table ? &table[i] : nullptr;
}

const ParamDesc* App::FxControlParam(const Control& c) const {
  if (c.index < 0 || c.index >= kFxSlotCount) return nullptr;
  // The slot is mapped to its registry row; a negative row has no descriptor, so there is no
  // parameter.
  const int row = FxIndexOfSlot(project->fx, c.index);
  if (row < 0) return nullptr;
  const FxDescriptor& fx = FxRegistry()[row];
  // The index must be below both the effect's own count and kFxParamSlots.
  if (c.param < 0 || c.param >= std::min(fx.param_count, kFxParamSlots) || !fx.params) return nullptr;
  return &fx.params[c.param];
}

float App::LockPageBaseValue(int i) {
  const int v = std::clamp(lock_voice, 0, kVoiceCount - 1);
  if (lock_lane < 0) {
    // Out-of-range indices read as 0 rather than reaching past the stored values.
    return i >= 0 && i < kVoiceParamSlots ? SharedLoad(project->voice[v].values[i]) : 0.0f;
  }
  if (i < 0 || i >= kSubtrackParamSlots) return 0.0f;
  return SharedLoad(project->voice[v].sub_values[std::min(lock_lane, kLaneCount - 1)][i]);
}

std::vector<int> App::ModDestinations(int voice) {
  std::vector<int> codes;
  codes.push_back(kRouteDestNone);
  const int knobs = VoiceParamCount(voice);
  // Knob destinations use their own index as the code.
  for (int i = 0; i < knobs; ++i) codes.push_back(i);
  Engine* module = VoiceModule(voice);
  const int subs = ModuleSubtrackCount(module);
  for (int k = 0; k < subs; ++k) {
    const int params = ModuleSubtrackParamCount(module, k);
    // Each subtrack gets 12 codes, so subtrack 1, parameter 2 is kRouteDestSubBase + 14.
    // ModDestinationLabel takes this apart with / 12 and % 12.
    for (int j = 0; j < params; ++j) codes.push_back(kRouteDestSubBase + 12 * k + j);
  }
  codes.push_back(kRouteDestPitch);
  codes.push_back(kRouteDestAmp);
  return codes;
}

std::string App::ModDestinationLabel(int voice, int code) {
  // AMP and PITCH are checked first, so their codes win over the knob and subtrack ranges.
  if (code == kRouteDestAmp) return "AMP";
  if (code == kRouteDestPitch) return "PITCH";
  if (code >= 0 && code < VoiceParamCount(voice)) return SafeText(VoiceKnobDesc(voice, code).name);
  if (code >= kRouteDestSubBase) {
    Engine* module = VoiceModule(voice);
    const int k = (code - kRouteDestSubBase) / 12;
    const int j = (code - kRouteDestSubBase) % 12;
    if (module && k < ModuleSubtrackCount(module) && j < ModuleSubtrackParamCount(module, k)) {
      const ParamDesc* table = module->SubtrackParams(k);
      if (table) {
        return std::string(SafeText(module->SubtrackShortName(k))) + " " +
               SafeText(table[j].short_name);
      }
    }
  }
  // Codes that no longer match the voice's module, such as after a module change, are labelled
  // "---".
  return "---";
}

int App::CurrentSongRow() {
  // Off the SONG page the row is always 0. On it, a focused song row wins over the remembered row.
  if (page != kSong) return 0;
  if (Control* c = SelectedControl(); c && c->type == kCtlSongRow) return c->index;
  return song_row >= 0 ? song_row : 0;
}

// --- Modulation plug-in ---

PluginExtension* App::ModPlugin() const { return engine ? engine->mod_plugin() : nullptr; }

uint32_t App::ModPluginAccent() const {
  PluginExtension* plugin = ModPlugin();
  // When no plug-in is loaded, a fixed accent colour is used.
  return plugin ? plugin->AccentColour() : 0xFFF6C945u;
}

ModOutputNames App::ModOutputs() const {
  ModOutputNames names;
  PluginExtension* plugin = ModPlugin();
  if (!plugin) return names;
  // count keeps the plug-in's full number of outputs, held at zero or more, but at most 8 names
  // are filled in.
  names.count = std::max<int>(plugin->OutputCount(), 0);
  for (int i = 0; i < std::min(names.count, 8); ++i) names.names[i] = plugin->OutputName(i);
  return names;
}

// --- Page dispatch ---

void App::LayoutPage() {
  // A custom layout replaces every page's own layout. Drawing below has no such override, and an
  // unknown page draws nothing.
  if (custom_layout) {
    custom_layout(*this);
    return;
  }
  switch (page) {
    case kRack: LayoutRackPage(); break;
    case kVoice: LayoutVoicePage(); break;
    case kSeq: LayoutSeqPage(); break;
    case kSong: LayoutSongPage(); break;
    case kMix: LayoutMixPage(); break;
    case kFx: LayoutFxPage(); break;
    case kMarbles: LayoutMarblesPage(); break;
    case kImage: LayoutImagePage(); break;
    case kMod: LayoutModPage(); break;
    case kScale: LayoutScalePage(); break;
    case kSys: LayoutSysPage(); break;
    default: break;
  }
}

void App::DrawPage(Canvas& canvas) {
  switch (page) {
    case kRack: DrawRackPage(canvas); break;
    case kVoice: DrawVoicePage(canvas); break;
    case kSeq: DrawSeqPage(canvas); break;
    case kSong: DrawSongPage(canvas); break;
    case kMix: DrawMixPage(canvas); break;
    case kFx: DrawFxPage(canvas); break;
    case kMarbles: DrawMarblesPage(canvas); break;
    case kImage: DrawImagePage(canvas); break;
    case kMod: DrawModPage(canvas); break;
    case kScale: DrawScalePage(canvas); break;
    case kSys: DrawSysPage(canvas); break;
    default: break;
  }
}

}  // namespace fent
