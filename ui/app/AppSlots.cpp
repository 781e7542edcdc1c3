// Project slots, the autosave, settings.cfg and the mix recording.
//
// Nothing here may lose the user's work: every file is written through
// WriteFileAtomic (a temporary file renamed over the old one, so a failed or
// interrupted write leaves the previous file whole), a failed save says so,
// a project file that cannot be read changes nothing, and an autosave or
// settings.cfg that stood at start-up but could not be loaded whole is moved
// aside before the exit writes its own in its place (the autosave goes to a
// spare name when no .bad name is free). The quit on the SYS page makes the
// exit writes before it quits and stays open when they fail; an exit that
// cannot ask leaves a marker that the next start reports.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/engine/AudioEngine.h"
#include "core/project/DemoProject.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectWriter.h"
#include "core/project/SharedValue.h"
#include "core/io/FileUtil.h"
#include "core/io/MixRecorder.h"
#include "ui/app/App.h"

namespace fent {

namespace {

std::string TwoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02d", n);
  return text;
}

// Seconds of frames at the recorder's rate in tenths: rounded up for a gap,
// so that a single lost block still shows; rounded down for what a file
// holds, so that it never claims audio that is not there.
enum class Round { kUp, kDown };

std::string Tenths(uint64_t frames, Round round) {
  const uint64_t up = round == Round::kUp ? MixRecorder::kRate - 1 : 0;
  const uint64_t tenths = (frames * 10 + up) / MixRecorder::kRate;
  char text[32];
  std::snprintf(text, sizeof(text), "%llu.%llu", static_cast<unsigned long long>(tenths / 10),
                static_cast<unsigned long long>(tenths % 10));
  return text;
}

// "RECORDING FAILED" and what the failed take left on the card: files cut
// to what reached it (the mix with its length) and files removed.
std::string RecordingFailedText(const MixRecorder& r) {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  const auto files = [](int n) { return std::to_string(n) + (n == 1 ? " FILE" : " FILES"); };
  int cut = r.files_cut;
  if (r.mix_cut_frames > 0) {
    add("MIX CUT SHORT AT " + Tenths(r.mix_cut_frames, Round::kDown) + " S");
    --cut;
  }
  if (cut > 0) add(files(cut) + " CUT SHORT");
  if (r.files_removed > 0) add(files(r.files_removed) + " REMOVED");
  return text.empty() ? "RECORDING FAILED" : "RECORDING FAILED - " + text;
}

// " - STEMS FAILED" (none written) or " - n STEMS FAILED", or nothing.
std::string StemsFailedText(const MixRecorder& r) {
  if (r.stems_missing <= 0) return "";
  if (r.stems_missing >= MixRecorder::kVoices) return " - STEMS FAILED";
  return " - " + std::to_string(r.stems_missing) + (r.stems_missing == 1 ? " STEM FAILED" : " STEMS FAILED");
}

}  // namespace

std::string App::SlotPath(int slot) const {
  char name[32];
  std::snprintf(name, sizeof(name), "/P%02d.mrd", slot + 1);
  return data_dir + "/projects" + name;
}

std::string App::AutosavePath() const { return data_dir + "/projects/autosave.mrd"; }

std::string App::SettingsPath() const { return data_dir + "/settings.cfg"; }

std::string App::SpareAutosavePath() const { return data_dir + "/projects/autosave-new.mrd"; }

std::string App::AutosaveMarkerPath() const { return data_dir + "/projects/autosave.unfinished"; }

void App::SaveSlot(int slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  if (!writes_enabled) {
    ShowMessage("SAVING IS OFF IN THIS RUN");
    return;
  }
  // A folder that could not be made is the cause to name, not the write's
  // ENOENT after it.
  int error = 0;
  if (CreateDirectories(data_dir + "/projects", &error) &&
      WriteFileAtomic(SlotPath(slot), SaveProjectText(*project), &error)) {
    ShowMessage("SAVED TO SLOT " + TwoDigits(slot + 1));
  } else {
    std::printf("[fentrola] cannot write %s: %s\n", SlotPath(slot).c_str(), std::strerror(error));
    ShowMessage(std::string("SAVE FAILED - ") + WriteFailureWords(error));
  }
}

bool App::LoadSlot(int slot) {
  if (slot < 0 || slot >= kSlotCount) return false;
  std::string text;
  std::string why;
  const std::string path = SlotPath(slot);
  if (!ReadWholeFile(path, text, kMaxTextFileBytes, &why)) {
    if (why == "can't open" && PathAbsent(path)) {
      ShowMessage("SLOT IS EMPTY");
    } else {
      // A file stands there: calling the slot empty would invite a save over
      // a project that may only be unreadable for now.
      std::printf("[fentrola] %s: %s\n", path.c_str(), why.c_str());
      ShowMessage(why == "can't open" ? "SLOT CANNOT BE READ" : "SLOT IS NOT A PROJECT");
    }
    return false;
  }
  bool loaded;
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    loaded = LoadProjectText(text.c_str(), *project, *engine);
    // The stop goes in only for a project that loaded, and while the mutex
    // is still held: the audio thread applies it before it renders a single
    // block of the new project, exactly as a stop sent before the load.
    if (loaded) PushEvent(kStop);
  }
  if (!loaded) {
    // A file that is not a project leaves the project and the transport as
    // they were.
    ShowMessage("SLOT IS NOT A PROJECT");
    return false;
  }
  ReloadProjectImage();
  ReloadVoiceSamples();
  PushEvent(kAllNotesOff);
  if (ProjectTextComplete(text.c_str())) {
    ShowMessage("LOADED SLOT " + TwoDigits(slot + 1));
  } else {
    // What the file holds is loaded so it can be looked at; the file itself
    // stays as it is until the user saves over it.
    std::printf("[fentrola] %s has no closing \"end\" line: cut short, loaded in part\n", path.c_str());
    ShowMessage("SLOT " + TwoDigits(slot + 1) + " IS CUT SHORT - LOADED IN PART");
  }
  return true;
}

void App::ReloadProjectImage() {
  // The loader shows "CAN'T READ " + name when the picture cannot be read;
  // the scanner then plays without a picture, but the project keeps the
  // name: a project opened where its picture is missing (a copied card, a
  // shared file) must not lose the reference at its next save.
  const std::string name(project->image_file, strnlen(project->image_file, sizeof(project->image_file)));
  if (LoadImageFile(name)) return;
  auto none = std::make_unique<ImageScan>();
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    ImageScan::TakeImage(engine->image_scan, *none);
  }
}

void App::LoadStartupState() {
  // A settings file or autosave that is a FIFO, a device or far too large is
  // refused without blocking or reading it. Whatever stood there but could
  // not be loaded whole is kept: the exit moves it aside before it writes a
  // new file in its place (SaveShutdownState), and the screen says so.
  std::string text;
  std::string why;
  if (ReadWholeFile(SettingsPath(), text, kMaxSettingsBytes, &why)) {
    const int skipped = ParseSettings(std::string_view(text), *settings);
    if (skipped > 0) {
      settings_unread = true;
      settings_partly_read = true;
      std::printf("[fentrola] %s: %d unreadable line(s) skipped, the rest read; the file is kept\n",
                  SettingsPath().c_str(), skipped);
    }
  } else if (PathOccupied(SettingsPath())) {
    settings_unread = true;
    std::printf("[fentrola] %s: %s; defaults used, the file is kept\n", SettingsPath().c_str(), why.c_str());
  }
  current_slot = std::clamp(SharedLoad(settings->last_project), 0, kSlotCount - 1);

  last_autosave_failed = PathOccupied(AutosaveMarkerPath());
  if (last_autosave_failed) {
    std::printf("[fentrola] %s stands: the last exit autosave was not written\n", AutosaveMarkerPath().c_str());
  }
  // The spare stands only when the last exit could not write autosave.mrd;
  // it is the newer of the two.
  autosave_from_spare = PathOccupied(SpareAutosavePath());
  const std::string resume = autosave_from_spare ? SpareAutosavePath() : AutosavePath();
  bool loaded = false;
  bool complete = true;
  std::string autosave;
  const bool read = ReadWholeFile(resume, autosave, kMaxTextFileBytes, &why);
  if (read) {
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      loaded = LoadProjectText(autosave.c_str(), *project, *engine);
    }
    complete = ProjectTextComplete(autosave.c_str());
  }
  if (!loaded && (read || PathOccupied(resume))) {
    autosave_unloaded = true;
    std::printf("[fentrola] %s: %s; demo loaded, the file is kept\n", resume.c_str(),
                read ? "not a project" : why.c_str());
  } else if (loaded && !complete) {
    autosave_unloaded = true;
    std::printf("[fentrola] %s has no closing \"end\" line: cut short, loaded in part, the file is kept\n",
                resume.c_str());
  }
  if (!loaded) {
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      LoadDemoProject(*project, *engine);
    }
    ShowMessage("DEMO LOADED - PRESS START");
  }
  ReloadProjectImage();
  ReloadVoiceSamples();
  // Said last, over any picture or sample message: the user's own files.
  const std::string settings_words = settings_partly_read ? "SETTINGS PARTLY UNREADABLE" : "SETTINGS UNREADABLE";
  std::string said;
  if (autosave_unloaded) {
    if (settings_partly_read) {
      said = (loaded ? "AUTOSAVE CUT SHORT + " : "AUTOSAVE UNREADABLE + ") + settings_words + " - FILES KEPT";
    } else if (settings_unread) {
      said = (loaded ? "AUTOSAVE CUT SHORT + " : "AUTOSAVE + ") + settings_words + " - FILES KEPT";
    } else {
      said = loaded ? "AUTOSAVE CUT SHORT - LOADED IN PART, FILE KEPT" : "AUTOSAVE UNREADABLE - DEMO LOADED, FILE KEPT";
    }
  } else if (settings_partly_read) {
    said = settings_words + " - FILE KEPT";
  } else if (settings_unread) {
    said = settings_words + " - DEFAULTS USED, FILE KEPT";
  }
  if (last_autosave_failed) said = said.empty() ? "LAST AUTOSAVE FAILED" : "LAST AUTOSAVE FAILED + " + said;
  if (!said.empty()) ShowMessage(said);
}

namespace {

// Before the exit writes over path: a file that stood there at start-up and
// could not be loaded is moved aside first. 0 when path may be written, else
// the errno of the failed move (EEXIST when every .bad name is taken): the
// file is still in the way and must not be written over.
int ClearForWriting(const std::string& path, bool& unloaded) {
  if (!unloaded || !PathOccupied(path)) return 0;
  std::string kept;
  errno = 0;
  if (!MoveAside(path, &kept)) {
    const int error = errno != 0 ? errno : EEXIST;
    std::printf("[fentrola] %s could not be loaded or moved aside (%s); not written over\n", path.c_str(),
                std::strerror(error));
    return error;
  }
  std::printf("[fentrola] %s could not be loaded whole; kept as %s\n", path.c_str(), kept.c_str());
  unloaded = false;
  return 0;
}

int WriteLogged(const std::string& path, const std::string& text) {
  int error = 0;
  if (!WriteFileAtomic(path, text, &error)) {
    std::printf("[fentrola] cannot write %s: %s\n", path.c_str(), std::strerror(error));
  }
  return error;
}

// The words of the dialog after a failed exit write.
std::string FailureWords(int error) {
  return error == EEXIST ? "TOO MANY .BAD FILES" : WriteFailureWords(error);
}

}  // namespace

int App::WriteExitAutosave() {
  const std::string primary = AutosavePath();
  const std::string spare = SpareAutosavePath();
  // The file resumed at start is kept aside if it could not be loaded; a
  // damaged spare that cannot be moved would be resumed again in place of
  // anything written now.
  bool primary_blocked = false;
  if (autosave_from_spare) {
    const int error = ClearForWriting(spare, autosave_unloaded);
    if (error != 0) return error;
    // autosave.mrd is the damaged file the spare stood in for.
    bool damaged = true;
    primary_blocked = ClearForWriting(primary, damaged) != 0;
  } else {
    primary_blocked = ClearForWriting(primary, autosave_unloaded) != 0;
  }
  const std::string& target = primary_blocked ? spare : primary;
  const int error = WriteLogged(target, SaveProjectText(*project));
  if (error != 0) return error;
  autosave_unloaded = false;
  if (primary_blocked) {
    std::printf("[fentrola] %s is in the way; the autosave is %s until a .bad name is free\n", primary.c_str(),
                spare.c_str());
    autosave_from_spare = true;
  } else if (autosave_from_spare) {
    // Its project, with this run's changes, now stands in autosave.mrd.
    std::remove(spare.c_str());
    autosave_from_spare = false;
  }
  return 0;
}

App::ExitSave App::SaveShutdownState() {
  ExitSave result;
  if (!writes_enabled || exit_state_settled) return result;
  int folder_error = 0;
  CreateDirectories(data_dir + "/projects", &folder_error);
  SharedStore(settings->last_project, current_slot);
  // Written before the autosave and removed after it: a marker left
  // standing tells the next start that this autosave did not happen (also
  // where the exit cannot ask: a signal, a closed window).
  WriteFileAtomic(AutosaveMarkerPath(), "");
  result.autosave_error = WriteExitAutosave();
  // Without its folder the autosave could only fail: the folder's cause is
  // the one to name.
  if (result.autosave_error != 0 && folder_error != 0) result.autosave_error = folder_error;
  if (result.autosave_error == 0) std::remove(AutosaveMarkerPath().c_str());
  result.settings_error = ClearForWriting(SettingsPath(), settings_unread);
  if (result.settings_error == 0) result.settings_error = WriteLogged(SettingsPath(), SettingsText(*settings));
  exit_state_settled = result.Ok();
  return result;
}

void App::QuitFromMenu() {
  const ExitSave saved = SaveShutdownState();
  if (saved.Ok()) {
    quit = true;
    return;
  }
  // The user can still free room or save to a slot before anything is lost.
  std::string text;
  if (saved.autosave_error != 0) {
    text = (saved.settings_error != 0 ? "AUTOSAVE + SETTINGS FAILED - " : "AUTOSAVE FAILED - ") +
           FailureWords(saved.autosave_error);
  } else {
    text = "SETTINGS SAVE FAILED - " + FailureWords(saved.settings_error);
  }
  Ask(text, "QUIT ANYWAY", "STAY", [this] {
    exit_state_settled = true;
    quit = true;
  });
}

void App::ToggleMixRecording() {
  if (!recorder) return;
  if (recorder->recording.load(std::memory_order_relaxed)) {
    if (!recorder->Stop()) {
      // A take the card refused is not offered as saved; what is left of it
      // on the card is said.
      ShowMessage(RecordingFailedText(*recorder));
      if (recorder->mix_cut_frames > 0) last_recording = recorder->current;
      return;
    }
    last_recording = recorder->current;
    const size_t slash = last_recording.find_last_of('/');
    const std::string name = slash == std::string::npos ? last_recording : last_recording.substr(slash + 1);
    // A take that ran into the WAV size limit lost its end: it is saved, but
    // not as if it were whole.
    std::string text = recorder->at_limit.load(std::memory_order_acquire)
                           ? "RECORDING STOPPED AT THE 4 GB FILE LIMIT - SAVED " + name
                           : "SAVED " + name;
    // Blocks the ring had no room for while the card stalled are missing
    // from the middle of the take: a take with gaps is not a whole one.
    const int dropped = recorder->overflow.load(std::memory_order_relaxed);
    if (dropped > 0) text += " WITH " + Tenths(dropped * MixRecorder::kBlockFrames, Round::kUp) + " S OF GAPS";
    ShowMessage(text + StemsFailedText(*recorder));
    return;
  }
  // Random presses of a fuzz run must not fill the card with recordings.
  if (!writes_enabled) return;
  const char* names[kVoiceCount];
  for (int v = 0; v < kVoiceCount; ++v) {
    Engine* module = VoiceModule(v);
    names[v] = module ? SafeText(module->Name()) : "";
  }
  const std::string path = recorder->Start(data_dir + "/recordings", SharedLoad(settings->record_bits),
                                           SharedLoad(settings->record_stems) != 0, names);
  if (path.empty()) {
    std::printf("[fentrola] cannot start a recording in %s/recordings: %s\n", data_dir.c_str(),
                std::strerror(recorder->start_error));
    ShowMessage(std::string("CANNOT WRITE RECORDINGS FOLDER - ") + WriteFailureWords(recorder->start_error));
    return;
  }
  std::string text = "RECORDING MIX TO WAV";
  if (recorder->stems_missing > 0) {
    std::printf("[fentrola] %d stem file(s) of %s cannot be written: %s\n", recorder->stems_missing,
                path.c_str(), std::strerror(recorder->stems_error));
    text += StemsFailedText(*recorder) + " (" + WriteFailureWords(recorder->stems_error) + ")";
  }
  ShowMessage(text);
}

void App::UpdateMixRecording() {
  if (recorder && recorder->recording.load(std::memory_order_relaxed) &&
      recorder->at_limit.load(std::memory_order_acquire)) {
    ToggleMixRecording();
  }
}

}  // namespace fent
