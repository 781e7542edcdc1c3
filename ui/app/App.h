// The interface controller: one object made by the program entry after the
// project has been reset and before the audio device opens, kept for the
// whole run. It holds the page shown, the focus on each page, the controls of
// the page (rebuilt before every button press and every frame), the selected
// voice, the overlays (list, help, confirm dialog, recording screen, lock
// page, message) and the track clipboard; it edits the project and settings
// directly and reaches the audio engine only through its atomics, its event
// queue and its mutex.
//
// The work is split by concern: App.cpp (construction and the queries every
// page shares), AppInput.cpp (buttons, repeats, focus, sticks),
// AppAdjust.cpp (A + D-pad, X and Y on a control), AppActivate.cpp (A on a
// control, confirmed actions), AppSlots.cpp (project files, autosave,
// settings, mix recording), AppSlotNames.cpp (what each slot holds, and the
// question before saving over another project), AppChrome.cpp (the frame: status bar, hints,
// dialog, message), AppList.cpp (the list overlay and knob option picker),
// AppSamples.cpp and AppSampleRecording.cpp (sampler voices' samples and
// takes), HelpOverlay.cpp (the help overlay); the pages live in ui/pages/.
//
// Threads: main thread only. Project and settings values the audio thread
// also reads are written one whole value at a time (SharedStore); whole-
// project changes take the engine mutex; transport values are the engine's
// atomics; events go through the engine's queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/AudioEvent.h"
#include "core/io/SampleCache.h"
#include "core/module/ParamDesc.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "ui/app/AudioInputHooks.h"
#include "ui/app/ButtonId.h"
#include "ui/app/FileFault.h"
#include "ui/app/NotLoadedText.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/LfoShapes.h"
#include "ui/widgets/ListOverlay.h"
#include "ui/app/PageId.h"
#include "ui/app/SlotSummary.h"

namespace fent {

class AudioEngine;
class Canvas;
class Engine;
class MidiIo;
class MixRecorder;
class PluginExtension;
struct SampleData;

constexpr float kMessageSeconds = 2.2f;
constexpr int kSlotCount = 16;
constexpr int kTrackMixer = 10;
constexpr int kTrackFx = 11;

class App {
 public:
  App(ProjectState* project, Settings* settings, AudioEngine* engine, MixRecorder* recorder,
      MidiIo* midi, const std::string& data_dir);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // --- Shared queries (App.cpp) ---
  uint32_t TrackColour(int track);
  std::string TrackName(int track);
  Control* SelectedControl();
  void SetPage(int new_page);
  void RebuildControls();
  void SelectVoice(int voice);
  int EditPattern() const;
  Track& EditTrack(int voice);
  bool KitLanesOpen();
  int SelectedLane(int voice);
  Step* FocusedStep();
  Step* LockPageStep();
  int LockPageParamCount();
  const ParamDesc* LockPageParam(int i);
  // The knob behind an FX-knob control (slot = index, knob = param), or null.
  const ParamDesc* FxControlParam(const Control& c) const;
  float LockPageBaseValue(int i);
  std::vector<int> ModDestinations(int voice);
  std::string ModDestinationLabel(int voice, int code);
  int CurrentSongRow();

  // The module running on a voice (the engine's; null when it has none).
  Engine* VoiceModule(int voice) const;
  int VoiceParamCount(int voice) const;     // module knobs + 7
  int VoiceSubtrackCount(int voice) const;  // 0..12
  const ParamDesc& VoiceKnobDesc(int voice, int i) const;
  bool IsKitVoice(int voice) const { return VoiceSubtrackCount(voice) > 0; }

  // Shows an upper-case message for 2.2 s.
  void ShowMessage(const std::string& text);
  // A message that names a file: where the status bar has too little room,
  // the name is shortened with a mark, never the words that say what
  // happened to it.
  void ShowMessage(const std::string& before, const std::string& name, const std::string& after);
  // Pushes an event for the audio thread (a full queue drops it).
  void PushEvent(int kind, int voice = 0, int a = 0, int b = 0, int c = 0);

  // --- Buttons, focus and per-frame update (AppInput.cpp, AppAdjust.cpp) ---
  void Button(int button, bool down);
  // Also reports, once each, a plug-in the engine took out for being too slow.
  void Update(float dt);
  void MoveFocus(int dx, int dy);
  void AdjustControl(const Control& control, int delta, bool coarse);
  void ActionX(const Control& control);
  void ActionY(const Control& control);
  void StickAxis(int axis, float x);
  void RecordLiveLock(int voice, int parameter, float x);

  // --- Activation and confirmed actions (AppActivate.cpp) ---
  void Click(const Control& control);
  void Confirm(const std::string& text, std::function<void()> action);
  // A question whose A and B keys are named yes and no in place of CONFIRM
  // and CANCEL.
  void Ask(const std::string& text, const std::string& yes, const std::string& no,
           std::function<void()> action);

  // --- Project slots, autosave, mix recording (AppSlots.cpp) ---
  std::string SlotPath(int slot) const;
  std::string AutosavePath() const;
  std::string SettingsPath() const;
  // Where the autosave goes when a damaged autosave.mrd can be neither
  // loaded nor moved aside (every .bad name taken); a start resumes it only
  // when autosave.mrd cannot be loaded whole.
  std::string SpareAutosavePath() const;
  // Stands while an exit autosave is under way and is removed once it is
  // written: found at start, it tells that the last one did not happen.
  std::string AutosaveMarkerPath() const;
  // The same for the exit's write of settings.cfg.
  std::string SettingsMarkerPath() const;
  void SaveSlot(int slot);
  bool LoadSlot(int slot);
  // True only when nothing at all stands at the slot's file name: a file
  // that cannot be read is not an empty slot.
  bool SlotIsEmpty(int slot) const;

  // --- What the slots hold, and the save that asks first (AppSlotNames.cpp) ---
  // What the slot holds, read once and kept until ForgetSlotSummaries (the
  // SYS page opening) or a save or load of that slot; a slot out of range
  // reads as unreadable.
  const SlotSummary& SlotHolds(int slot);
  void ForgetSlotSummaries();
  // SAVE SLOT and SELECT+B: saves at once into an empty slot or the project's
  // own (the one it was loaded from or last saved to); into any other slot
  // only after the question, since that slot holds another project (every
  // new project is UNTITLED, so names cannot tell them apart).
  void SaveSlotAsking(int slot);
  // A project from a file, the demo or a new one took the place of the one
  // in hand: loaded_from is its slot (-1: none). The project's own slots and
  // the song rows kept beyond its length start again from it.
  void ProjectReplaced(int loaded_from);
  // After a save into the slot: it is the project's own from now on.
  void ProjectSavedTo(int slot);
  // Loads the picture the project names into the scanner (none: empty);
  // false when one is named and could not be loaded, the name kept.
  bool ReloadProjectImage();
  // The picture and every sampler voice's sample of a project just put in
  // place, and what of them could not be loaded.
  FilesNotLoaded ReloadProjectFiles();
  void LoadStartupState();
  // What the exit writes came to: for each file 0 when written, else the
  // errno of the failure (EEXIST: a file that could not be loaded is in the
  // way and no .bad name is free for it).
  struct ExitSave {
    int autosave_error = 0;
    int settings_error = 0;
    bool Ok() const { return autosave_error == 0 && settings_error == 0; }
  };
  // The autosave, then settings.cfg. A failure is logged; the caller that
  // can still ask the user says it on screen (QuitFromMenu).
  ExitSave SaveShutdownState();
  // The SYS page's confirmed quit: the exit writes first, and the program
  // quits only when they stood, else it stays open and says why, with the
  // choice to quit anyway.
  void QuitFromMenu();
  // The exit autosave of text: 0 when written, else the errno of the
  // failure.
  int WriteExitAutosave(const std::string& text);
  // The exit's settings.cfg of text: 0 when written, else the errno of the
  // failure.
  int WriteExitSettings(const std::string& text);
  void ToggleMixRecording();
  // Each frame: a take whose file reached the WAV size limit is stopped.
  void UpdateMixRecording();

  // --- Frame drawing (AppChrome.cpp) ---
  void Draw(Canvas& canvas);
  void DrawStatusBar(Canvas& canvas);
  void DrawHints(Canvas& canvas);
  void DrawConfirmDialog(Canvas& canvas);
  void DrawMessage(Canvas& canvas);
  // 1 while the message shows, falling to 0 over its last third of a second.
  float MessageAlpha() const;
  // The texts the status bar's right-hand boxes show, right to left, and the
  // hint pairs of the footer (also what tests read).
  struct StatusBox {
    std::string text;
    uint32_t fill;
    uint32_t text_colour;
  };
  std::vector<StatusBox> StatusBoxes();
  // Where the song stands, as the header and the SONG page name it: the
  // engine's row and the bar within it, held to the bars the row holds now
  // (a row made shorter than the bar playing ends at the next bar line). A
  // row a shorter length has hidden plays out its bar and the song ends at
  // that bar line, so while it does (and after the song stopped there) this
  // is the last bar of the last row in use; a deleted row that plays out its
  // bar is named as the last bar of the row before the one that takes its
  // place: no screen names a row or bar beyond its row or the song.
  struct SongPlace {
    int row;
    int bar;
  };
  SongPlace ShownSongPlace() const;
  std::vector<std::pair<std::string, std::string>> HintPairs();
  bool HelpHintShown() const;
  std::string StatusTitle();
  uint32_t PageTagColour();

  // --- List overlay and knob option picker (AppList.cpp) ---
  void OpenList(const std::string& title, std::vector<std::string> items, int selection,
                uint32_t accent, std::function<void(int)> move_action);
  void CloseList(bool commit);
  bool ListButton(int button);
  void OpenModelPicker(int voice, int param);
  bool list_open() const { return list.open; }

  // --- Pages, their handlers and the overlays (ui/pages/, HelpOverlay.cpp).
  // Each page has one layout (adds its Controls)
  // and one drawing; the page-specific handlers report whether they took the
  // control. ---
  void LayoutPage();
  void DrawPage(Canvas& canvas);
  void LayoutRackPage();
  void DrawRackPage(Canvas& canvas);
  void LayoutVoicePage();
  void DrawVoicePage(Canvas& canvas);
  void LayoutSeqPage();
  void DrawSeqPage(Canvas& canvas);
  void LayoutSongPage();
  void DrawSongPage(Canvas& canvas);
  void LayoutMixPage();
  void DrawMixPage(Canvas& canvas);
  void LayoutFxPage();
  void DrawFxPage(Canvas& canvas);
  // The live picture of slot's effect in the box of the column starting at l.
  void DrawFxPicture(Canvas& canvas, int slot, float l, uint32_t colour);
  void LayoutMarblesPage();
  void DrawMarblesPage(Canvas& canvas);
  void LayoutImagePage();
  void DrawImagePage(Canvas& canvas);
  void LayoutModPage();
  void DrawModPage(Canvas& canvas);
  void LayoutScalePage();
  void DrawScalePage(Canvas& canvas);
  void LayoutSysPage();
  void DrawSysPage(Canvas& canvas);
  void LayoutLockPage();
  void DrawLockPage(Canvas& canvas);
  void DrawHelp(Canvas& canvas);
  void DrawRecordingOverlay(Canvas& canvas);
  bool ClickExtra(const Control& control);
  bool ClickMod(const Control& control);
  bool AdjustExtraControl(const Control& control, int delta, bool coarse);
  bool AdjustModControl(const Control& control, int delta, bool coarse);
  bool ExtraActionX(const Control& control);
  bool ExtraActionY(const Control& control);
  void OpenEnginePicker(int voice);
  void OpenEffectPicker(int slot);
  void AssignVoiceEngine(int voice, int registry_index);
  void AssignFxEffect(int slot, int effect);
  bool VoiceIsSampler(int voice);
  // True when the voice is a sampler with a sample loaded.
  bool VoiceHoldsSample(int voice) const;
  // Why the voice, a sampler whose project names a sample, plays none: the
  // file is missing, or unreadable for a reason (none otherwise). Decided
  // when the sample was last loaded; every screen that shows the voice's
  // sample says so, never NO SAMPLE.
  FileFault VoiceSampleFault(int voice) const;
  void OpenSamplePicker(int voice);
  void FuzzSwap(uint32_t word);
  void UpdateRecording();
  bool RecordingButton(int button);
  void StartRecording(int voice, int source);
  void StopRecording(bool keep);
  // Loads each sampler voice's sample as the project names it; how many
  // sample files could not be loaded (each counted once, however many
  // voices name it; the names are kept).
  int ReloadVoiceSamples();
  bool LoadSample(int voice, const std::string& name);
  // True when a sample or picture name can be kept in the project; else the
  // screen says why (too long, or a control character, shown by name) and
  // the result is false. `held` is the name the project already holds for
  // that file: read from its project file, it is written back as read, so it
  // is no new choice and is kept whatever control character it holds, but
  // for a line break, which no save can write.
  bool FileNameUsable(const std::string& name, const std::string& held);
  std::string SamplesFolder() const;
  // The samples folder's WAV files, sorted by byte order, each once.
  std::vector<std::string> SampleFiles() const;
  // The waveform panel of the selected voice when it is a sampler (VOICE page).
  void DrawSamplePanel(Canvas& canvas, float x, float y, float w, float h);
  bool LoadImageFile(const std::string& name);
  // True when the scanner holds a picture.
  bool ImageLoaded() const;
  // Why the scanner holds no picture though the project names one (none
  // otherwise), as the last load found it.
  FileFault ImageFault() const;
  // The images folder's pictures the loader reads, sorted, each once.
  std::vector<std::string> ImageFiles() const;
  void OpenImagePicker();
  // The modulation plug-in (null when none is loaded) and what the interface
  // shows of it.
  PluginExtension* ModPlugin() const;
  bool ModPluginLoaded() const { return ModPlugin() != nullptr; }
  uint32_t ModPluginAccent() const;
  // The plug-in's section tabs (at most 8; 0 without a plug-in). X steps
  // through them only where there are two or more, and only there does a
  // text offer it.
  int ModSectionsShown() const;
  ModOutputNames ModOutputs() const;

  // --- State ---
  ProjectState* project;
  Settings* settings;
  AudioEngine* engine;
  MixRecorder* recorder;  // may be null (tests): nothing is recorded
  MidiIo* midi;           // may be null (tests): no MIDI ports
  std::string data_dir;
  AudioInputHooks audio_inputs;  // set by the program entry
  SampleCache sample_cache;      // the voices' samples, one copy per file
  // What the last failed load of the sample each voice's project names, and
  // of the picture it names, found (FileFault); cleared by a load that
  // works. Another file chosen and refused leaves them as they were.
  FileFault sample_faults[kVoiceCount];
  FileFault image_fault;
  // When set, lays out the controls in place of the page's own layout, so the
  // interface can be driven without a page (tests, tools).
  std::function<void(App&)> custom_layout;
  // When set, sees every event the interface sends to the audio thread.
  std::function<void(const AudioEvent&)> event_tap;

  // False in fuzz and screenshot runs: random presses and scripted scenes
  // must never overwrite the user's project slots, autosave, settings or
  // recordings.
  bool writes_enabled = true;
  // Set at start-up when autosave.mrd or settings.cfg stood there but could
  // not be loaded whole (unreadable, not a project, cut short): the exit
  // writes the new file, then moves the old one aside (name + ".bad"), then
  // puts the new one in its place; it never writes over the old one, and a
  // write that fails leaves both where they were (when only the move fails,
  // the autosave goes to the spare name).
  bool autosave_unloaded = false;
  bool settings_unread = false;
  // settings.cfg was read but some of its lines were skipped (also sets
  // settings_unread, so that the file is kept).
  bool settings_partly_read = false;
  // The start found an exit marker: the last exit did not write the
  // autosave, or settings.cfg.
  bool last_autosave_failed = false;
  bool last_settings_failed = false;
  // The start resumed the spare autosave (autosave.mrd is missing or the
  // damaged file it stands in for).
  bool autosave_from_spare = false;
  // Something stands at the spare's name that the start did not resume
  // whole (an older spare beside a readable autosave.mrd, a damaged spare,
  // a folder, a link): it is moved aside, never written over or removed.
  bool spare_unloaded = false;
  // The only whole copy of that file's newest content stands under its
  // temporary name (name + ".tmp"), not in its place: the start resumed it
  // there but could not put it in place, or the exit's final rename failed
  // and the old file could not be put back. The next write puts it in place
  // before it writes anything over that name.
  bool autosave_in_tmp = false;
  bool settings_in_tmp = false;
  bool spare_in_tmp = false;
  // The exit writes were made by the menu's quit, or the user chose to quit
  // without them: the program entry's call writes nothing more.
  bool exit_state_settled = false;

  int page = kRack;
  int focus[kPageCount] = {};
  int rack_tile = 0;
  std::vector<Control> controls;
  int selected_voice = 0;
  int step_page = 0;
  bool seq_focus_placed = false;
  bool lock_page_open = false;
  int lock_focus = 0;
  int lock_scroll = 0;
  int lock_voice = 0;
  int lock_step = 0;
  int lock_lane = -1;
  int lane[kVoiceCount] = {};
  bool kit_lanes_open = false;
  int mod_tab = 0;
  float scope_gain = 1.0f;
  int focus_lane = 0;
  int focus_lane_step = 0;
  // The step the SEQ page's step panel shows (0..63): follows the focused
  // step, or the last focused kit-lane step while the lanes are open.
  int seq_inspected_step = 0;
  Track clipboard;
  bool clipboard_valid = false;

  bool held[kButtonCount] = {};
  float repeat_timer[kButtonCount] = {};
  // The logical button each physical press went to, so its release goes to
  // the same one even if the A/B swap changed in between (-1: not pressed).
  int pressed_as[kButtonCount];
  bool a_consumed = false;
  bool select_combo_used = false;
  bool preview_held = false;
  int preview_voice = 0;
  int preview_note = 0;

  ListOverlay list;
  // Knob values kept per voice and module type, and per effect slot and
  // effect type, so that swapping back restores them (module assignment).
  std::vector<std::vector<float>> kept_voice_values;  // 10 x 96
  std::vector<std::vector<float>> kept_fx_values;     // 3 x 16

  bool recording_open = false;
  int recording_voice = 0;
  bool stick_moved = false;
  bool help_open = false;
  int song_scroll = 0;
  int song_row = -1;
  // Song rows 0..song_rows_kept - 1 have been in use since the project was
  // loaded or begun (rows up to the length always count): the ones beyond the
  // length are hidden, not gone, so growing the length brings them back as
  // they were; only rows beyond these take a copy of the row above.
  int song_rows_kept = 0;
  int current_slot = 0;
  // The slots the project in hand was loaded from and last saved to (-1:
  // none): saving into either one is no question.
  int slot_loaded_from = -1;
  int slot_saved_to = -1;
  // What each slot holds, as read for the SYS page (empty: not read yet).
  std::optional<SlotSummary> slot_summaries[kSlotCount];
  std::string message;
  // Where the named file stands in message (no name: a size of 0).
  size_t message_name_at = 0;
  size_t message_name_size = 0;
  float message_timer = 0.0f;
  // Voices whose too-slow plug-in was already reported (the engine's
  // slow_voices bits seen so far).
  uint32_t slow_voices_shown = 0;
  float running_time = 0.0f;
  bool quit = false;
  std::string confirm_prompt;
  std::string confirm_yes = "CONFIRM";  // what A and B do in the dialog
  std::string confirm_no = "CANCEL";
  std::function<void()> confirm_action;
  std::string last_recording;

 private:
  void ButtonPress(int button);
  void ButtonRelease(int button);
  void SelectCombo(int button);
  void PlainButton(int button);
  void StepVoice(int direction);
  void FocusControl(int type, int index, int param);  // last match in list order
  // On a sampler voice's VOICE page, moves the focus from the module box to
  // the sample name.
  void FocusSampleName();
  void ClickSysRow(int row);
  void OpenLfoSourceList(int route);
  void OpenLfoDestinationList(int route);
  void OpenMarblesList(int knob);
  void ReplaceProject(bool demo);
  // Swaps a sample into the voice's player (null: none) under the engine
  // mutex; nothing when the voice hosts no sampler.
  void InstallSample(int voice, std::shared_ptr<const SampleData> sample);
};

// Text from code we do not own (modules, plug-ins) may be null.
inline const char* SafeText(const char* text) { return text ? text : ""; }

}  // namespace fent
