// Project slots, the autosave, settings.cfg and the mix recording.
//
// Nothing here may lose the user's work: every file is written through
// WriteFileAtomic (a temporary file renamed over the old one, so a failed or
// interrupted write leaves the previous file whole), a failed save says so,
// a project file that cannot be read changes nothing, and an autosave or
// settings.cfg that stood at start-up but could not be loaded whole is moved
// aside only once the exit's new file is written to take its place (the
// autosave goes to a spare name when no .bad name is free). A readable
// autosave.mrd is always the one resumed. The quit on the SYS page makes the
// exit writes before it quits and stays open when they fail; an exit that
// cannot ask leaves markers that the next start reports.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/project/DemoProject.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectWriter.h"
#include "core/project/SharedValue.h"
#include "core/io/ContentHash.h"
#include "core/io/FileUtil.h"
#include "core/io/MixRecorder.h"
#include "core/text/NameText.h"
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

// "RECORDING FAILED", its cause, and what the failed take left on the card:
// files cut to what reached it (the mix with its length), files the card did
// not confirm (no length is claimed for them), files removed, and files the
// card would let be neither mended nor removed.
std::string RecordingFailedText(const MixRecorder& r) {
  std::string text;
  const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
  const auto files = [](int n) { return std::to_string(n) + (n == 1 ? " FILE" : " FILES"); };
  int cut = r.files_cut;
  if (r.mix_outcome == WavWriter::Outcome::kCutShort) {
    add("MIX CUT SHORT AT " + Tenths(r.mix_cut_frames, Round::kDown) + " S");
    --cut;
  }
  if (cut > 0) add(files(cut) + " CUT SHORT");
  if (r.files_unconfirmed > 0) add(files(r.files_unconfirmed) + " NOT CONFIRMED");
  if (r.files_removed > 0) add(files(r.files_removed) + " REMOVED");
  if (r.files_damaged > 0) add(files(r.files_damaged) + " DAMAGED");
  const std::string failed = std::string("RECORDING FAILED (") + WriteFailureWords(r.stop_error) + ")";
  return text.empty() ? failed : failed + " - " + text;
}

// " - STEMS FAILED" (none written) or " - n STEMS FAILED", or nothing.
std::string StemsFailedText(const MixRecorder& r) {
  if (r.stems_missing <= 0) return "";
  if (r.stems_missing >= MixRecorder::kVoices) return " - STEMS FAILED";
  return " - " + std::to_string(r.stems_missing) + (r.stems_missing == 1 ? " STEM FAILED" : " STEMS FAILED");
}

// What an exit marker holds: a fingerprint of the text the exit is
// writing, so that the next start can tell whether that text stands after
// all.
std::string MarkerText(std::string_view text) {
  char out[24];
  std::snprintf(out, sizeof(out), "%016llx\n", static_cast<unsigned long long>(ContentHash(text)));
  return out;
}

// Whether the marker at path says that the last exit did not write its
// file: it stands, and the text now standing (null: none) is not the text
// that exit was writing. An empty marker (the card had no room for the
// fingerprint) says so whatever stands.
bool ExitMarkerSaysFailed(const std::string& path, const std::string* standing) {
  if (!PathOccupied(path)) return false;
  std::string held;
  return standing == nullptr || !ReadWholeFile(path, held, 64) || held.empty() || held != MarkerText(*standing);
}

// A settings text exactly as the exit writes one: every key, every line
// read. A temporary settings file cut short is not.
bool SettingsTextWhole(const std::string& text) {
  Settings read{};
  return ParseSettings(std::string_view(text), read) == 0 && SettingsText(read) == text;
}

// Puts path + ".tmp", the newest content of path, in its place; where that
// fails it stays the only whole copy there (in_tmp).
void FinishInterruptedWrite(const std::string& path, bool& in_tmp) {
  const std::string tmp = path + ".tmp";
  int error = 0;
  in_tmp = !PutInPlace(tmp, path, &error);
  if (in_tmp) {
    std::printf("[fentrola] %s resumed but not put in place (%s); it is kept there\n", tmp.c_str(),
                std::strerror(error));
  } else {
    std::printf("[fentrola] %s stood whole without %s: an interrupted exit, finished now\n", tmp.c_str(),
                path.c_str());
    // The exit's next write in the same folder syncs it again and says
    // whether that held.
    if (error != 0) {
      std::printf("[fentrola] the folder of %s could not be synced (%s)\n", path.c_str(), std::strerror(error));
    }
  }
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

std::string App::SettingsMarkerPath() const { return data_dir + "/projects/settings.unfinished"; }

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
    ProjectSavedTo(slot);
  } else {
    std::printf("[fentrola] cannot write %s: %s\n", SlotPath(slot).c_str(), std::strerror(error));
    ShowMessage(std::string("SAVE FAILED - ") + WriteFailureWords(error));
  }
}

// Empty only where nothing stands at the slot's name: a file that cannot be
// looked at (a folder without search permission) is not called empty.
bool App::SlotIsEmpty(int slot) const { return PathAbsent(SlotPath(slot)); }

bool App::LoadSlot(int slot) {
  if (slot < 0 || slot >= kSlotCount) return false;
  std::string text;
  std::string why;
  const std::string path = SlotPath(slot);
  if (!ReadWholeFile(path, text, kMaxTextFileBytes, &why)) {
    if (why == "can't open" && SlotIsEmpty(slot)) {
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
  ProjectReplaced(slot);
  // Each file that fails says why as it fails; the load's message goes over
  // that and counts them, so that none goes unsaid.
  const FilesNotLoaded missed = ReloadProjectFiles();
  PushEvent(kAllNotesOff);
  if (ProjectTextComplete(text.c_str())) {
    ShowMessage(WithNotLoaded("LOADED SLOT " + TwoDigits(slot + 1), missed));
  } else {
    // What the file holds is loaded so it can be looked at; the file itself
    // stays as it is until the user saves over it.
    std::printf("[fentrola] %s has no closing \"end\" line: cut short, loaded in part\n", path.c_str());
    ShowMessage(WithNotLoaded("SLOT " + TwoDigits(slot + 1) + " IS CUT SHORT - LOADED IN PART", missed));
  }
  return true;
}

FilesNotLoaded App::ReloadProjectFiles() {
  FilesNotLoaded missed;
  missed.picture = !ReloadProjectImage();
  missed.samples = ReloadVoiceSamples();
  // A module the project names that is not installed holds its voice as a
  // silent placeholder (the pages say NOT INSTALLED); each such id counts
  // once, however many voices name it.
  std::vector<std::string> ids;
  for (int v = 0; v < kVoiceCount; ++v) {
    if (!VoiceIsMissingPlugin(*project, v)) continue;
    const std::string id = FieldText(project->module_id[v]);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  missed.modules = static_cast<int>(ids.size());
  return missed;
}

bool App::ReloadProjectImage() {
  // The loader shows "CAN'T READ " + name when the picture cannot be read;
  // the scanner then plays without a picture, but the project keeps the
  // name: a project opened where its picture is missing (a copied card, a
  // shared file) must not lose the reference at its next save.
  const std::string name = FieldText(project->image_file);
  if (LoadImageFile(name)) return true;
  auto none = std::make_unique<ImageScan>();
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    ImageScan::TakeImage(engine->image_scan, *none);
  }
  return false;
}

void App::LoadStartupState() {
  // A settings file or autosave that is a FIFO, a device or far too large is
  // refused without blocking or reading it. Whatever stood there but could
  // not be loaded whole is kept: the exit moves it aside only once a new
  // file is written to take its place (SaveShutdownState), and the screen
  // says so.
  std::string text;
  std::string why;
  bool settings_read = ReadWholeFile(SettingsPath(), text, kMaxSettingsBytes, &why);
  if (!settings_read && !PathOccupied(SettingsPath())) {
    // A power cut between moving a damaged settings.cfg aside and putting
    // the new one in its place leaves the newest settings whole under the
    // temporary name alone: the exit is finished here.
    const std::string tmp = SettingsPath() + ".tmp";
    std::string held;
    std::string held_why;
    if (!PathOccupied(tmp)) {
      // nothing to finish
    } else if (!ReadWholeFile(tmp, held, kMaxSettingsBytes, &held_why)) {
      // A folder or device there is nobody's settings.
      if (held_why == "not a regular file") held_why.clear();
      // Whether it is whole cannot be told: kept like a settings.cfg that
      // cannot be read.
      if (!held_why.empty()) {
        settings_unread = true;
        settings_in_tmp = true;
        std::printf("[fentrola] %s: %s; defaults used, the file is kept\n", tmp.c_str(), held_why.c_str());
      }
    } else if (SettingsTextWhole(held)) {
      FinishInterruptedWrite(SettingsPath(), settings_in_tmp);
      text.swap(held);
      settings_read = true;
    }
  }
  if (settings_read) {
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
  last_settings_failed = ExitMarkerSaysFailed(SettingsMarkerPath(), settings_read ? &text : nullptr);
  if (last_settings_failed) {
    std::printf("[fentrola] %s stands: the last exit did not write settings.cfg\n", SettingsMarkerPath().c_str());
  }

  // One project file tried: loaded (in full or in part) into the project,
  // or left as it was when the file cannot be read or is not a project.
  struct Tried {
    bool stood = false;
    bool loaded = false;
    bool complete = false;
    std::string text;  // what was loaded
    bool Whole() const { return loaded && complete; }
  };
  const auto load_text = [this](const std::string& path, std::string file) {
    Tried t;
    t.stood = true;
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      t.loaded = LoadProjectText(file.c_str(), *project, *engine);
    }
    t.complete = ProjectTextComplete(file.c_str());
    if (!t.loaded) {
      std::printf("[fentrola] %s: not a project\n", path.c_str());
    } else if (!t.complete) {
      std::printf("[fentrola] %s has no closing \"end\" line: cut short\n", path.c_str());
    }
    if (t.loaded) t.text = std::move(file);
    return t;
  };
  const auto try_load = [&load_text](const std::string& path) {
    Tried t;
    t.stood = PathOccupied(path);
    std::string file;
    std::string file_why;
    if (!t.stood) return t;
    if (!ReadWholeFile(path, file, kMaxTextFileBytes, &file_why)) {
      std::printf("[fentrola] %s: %s\n", path.c_str(), file_why.c_str());
      return t;
    }
    return load_text(path, std::move(file));
  };
  // A power cut between an exit's two renames (the damaged file moved
  // aside, the new one not yet in its place), or a failed rename whose old
  // file could not be put back, leaves the newest work whole under the
  // temporary name alone, where the next write would clear it away: the
  // exit is finished here, so that work stands under its own name again. A
  // temporary file cut short is nobody's finished work and is not loaded.
  // One that cannot be read is kept like an autosave that cannot be read.
  // Either way the result is the file tried, or nothing.
  const auto try_interrupted = [this, &load_text](const std::string& path, bool& in_tmp) {
    const std::string tmp = path + ".tmp";
    std::string file;
    std::string file_why;
    if (!PathOccupied(tmp)) return Tried{};
    if (!ReadWholeFile(tmp, file, kMaxTextFileBytes, &file_why)) {
      if (file_why == "not a regular file") return Tried{};  // nobody's work
      std::printf("[fentrola] %s: %s; it is kept\n", tmp.c_str(), file_why.c_str());
      in_tmp = true;
      Tried t;
      t.stood = true;
      return t;
    }
    if (!ProjectTextComplete(file.c_str())) return Tried{};
    Tried t = load_text(tmp, std::move(file));
    if (!t.Whole()) return Tried{};
    FinishInterruptedWrite(path, in_tmp);
    return t;
  };
  // autosave.mrd is resumed whenever it loads whole. The spare stands in for
  // it only when it does not: an exit writes the spare only while a damaged
  // autosave.mrd can be neither replaced nor moved aside, so only then is
  // the spare the newer of the two. A spare beside a readable autosave.mrd
  // (its removal after a good exit failed, or a power cut came first) is
  // older, and a folder or link at its name is nobody's work.
  Tried primary = try_load(AutosavePath());
  if (!primary.stood) {
    primary = try_interrupted(AutosavePath(), autosave_in_tmp);
  }
  Tried resumed = primary;
  bool spare_stood = PathOccupied(SpareAutosavePath());
  if (!primary.Whole() && spare_stood) {
    Tried spare = try_load(SpareAutosavePath());
    // A spare that does not load leaves the project untouched: it still
    // holds what autosave.mrd held, if anything.
    if (spare.loaded) {
      resumed = std::move(spare);
      autosave_from_spare = true;
    }
  } else if (!primary.Whole()) {
    // The same cut in the spare's own write.
    Tried spare = try_interrupted(SpareAutosavePath(), spare_in_tmp);
    spare_stood = spare.stood;
    if (spare.Whole()) {
      resumed = std::move(spare);
      autosave_from_spare = true;
    }
  }
  autosave_unloaded = primary.stood && !primary.Whole();
  spare_unloaded = spare_stood && !(autosave_from_spare && resumed.Whole());
  if (autosave_unloaded) std::printf("[fentrola] %s is kept\n", AutosavePath().c_str());
  if (spare_unloaded) {
    std::printf("[fentrola] %s was not resumed %s; it is kept and moved aside at exit\n",
                SpareAutosavePath().c_str(), primary.Whole() ? "(autosave.mrd reads whole)" : "whole");
  }
  // A marker left by the last exit tells of a failure only where the work
  // that exit was writing is not what was resumed now: a marker whose
  // removal failed, or an exit finished here from its temporary file, cost
  // nothing.
  last_autosave_failed = ExitMarkerSaysFailed(AutosaveMarkerPath(), resumed.loaded ? &resumed.text : nullptr);
  if (last_autosave_failed) {
    std::printf("[fentrola] %s stands: the last exit autosave was not written\n", AutosaveMarkerPath().c_str());
  }
  const bool loaded = resumed.loaded;
  // What the screen names: the file resumed, or, with nothing resumed, the
  // files that stood.
  const bool autosave_damaged = loaded ? !resumed.complete : (primary.stood || spare_stood);
  if (!loaded) {
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      LoadDemoProject(*project, *engine);
    }
    ShowMessage("DEMO LOADED - PRESS START");
  }
  const FilesNotLoaded missed = ReloadProjectFiles();
  // Said last, over any picture or sample message: the user's own files.
  const std::string settings_words = settings_partly_read ? "SETTINGS PARTLY UNREADABLE" : "SETTINGS UNREADABLE";
  std::string said;
  if (autosave_damaged) {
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
  // An exit that could not ask (a signal, a closed window) is said here.
  std::string last;
  if (last_autosave_failed) {
    last = last_settings_failed ? "LAST AUTOSAVE + SETTINGS FAILED" : "LAST AUTOSAVE FAILED";
  } else if (last_settings_failed) {
    last = "LAST SETTINGS SAVE FAILED";
  }
  if (!last.empty()) said = said.empty() ? last : last + " + " + said;
  // A file of the resumed project not loaded said why as it failed; where
  // that is the only news it stays, naming the file. Else the files are
  // counted after the rest (as files after the start's own news, which
  // leaves the bar little room), so that none goes unsaid; a module not
  // installed says nothing as it is put in place, so it is always counted.
  // The demo in its place is not the user's work: its files keep their own
  // messages.
  if (loaded && (!said.empty() || missed.Files() > 1 || missed.modules > 0)) {
    said = WithNotLoaded(said, missed, !said.empty());
  }
  if (!said.empty()) ShowMessage(said);
}

namespace {

// The exit's write of path. A file that stood there at start-up and could
// not be loaded (unloaded) is kept: the new file is written first, then the
// old one moved aside, then the new one put in its place, so a write that
// fails leaves the old file where the next start finds it again. Where the
// newest whole copy stands only under the temporary name (in_tmp), it is put
// in place first: nothing is written over that name before it stands. 0
// when written (unloaded is then cleared), else the errno of the failure,
// with *in_the_way (when given) set when only the move aside failed
// (EEXIST: every .bad name is taken).
int WriteKeeping(const std::string& path, const std::string& text, bool& unloaded, bool& in_tmp,
                 bool* in_the_way = nullptr) {
  if (in_the_way != nullptr) *in_the_way = false;
  if (in_tmp) {
    int error = 0;
    if (!PutInPlace(path + ".tmp", path, &error)) {
      std::printf("[fentrola] cannot put %s.tmp in place (%s); it is kept there and %s is not written\n",
                  path.c_str(), std::strerror(error), path.c_str());
      return error;
    }
    std::printf("[fentrola] %s.tmp put in place\n", path.c_str());
    in_tmp = false;
  }
  if (!unloaded && PathOccupied(path)) {
    // A file of this program's own stands: replaced whole, or kept.
    int error = 0;
    if (!WriteFileAtomic(path, text, &error)) {
      std::printf("[fentrola] cannot write %s: %s\n", path.c_str(), std::strerror(error));
      return error;
    }
    return 0;
  }
  // Nothing stands there, or a file that could not be loaded: a new file
  // whose final rename fails is then the only whole copy of anything, and
  // is left under its temporary name for the next start.
  const SetAsideWrite written = WriteFileSettingAside(path, text);
  if (written.not_durable) {
    // The new file stands in place (the file there is this one now), but
    // its folder could not be synced: a cut may still undo it.
    unloaded = false;
    std::printf("[fentrola] %s written but its folder could not be synced (%s)%s%s\n", path.c_str(),
                std::strerror(written.error), written.kept_as.empty() ? "" : "; the old one is kept as ",
                written.kept_as.c_str());
    return written.error;
  }
  if (written.error != 0) {
    if (written.left_in_tmp) {
      in_tmp = true;
      unloaded = false;  // once in place, the file there is this one, whole
      std::printf("[fentrola] cannot put the new %s in place (%s); it is kept whole as %s.tmp%s%s\n", path.c_str(),
                  std::strerror(written.error), path.c_str(),
                  written.kept_as.empty() ? "" : ", the old one as ", written.kept_as.c_str());
      return written.error;
    }
    if (in_the_way != nullptr) *in_the_way = written.in_the_way;
    if (written.in_the_way) {
      std::printf("[fentrola] %s could not be loaded or moved aside (%s); not written over\n", path.c_str(),
                  std::strerror(written.error));
    } else if (unloaded && PathOccupied(path)) {
      std::printf("[fentrola] cannot write %s (%s); the file that stands there is kept\n", path.c_str(),
                  std::strerror(written.error));
    } else {
      std::printf("[fentrola] cannot write %s: %s\n", path.c_str(), std::strerror(written.error));
    }
    return written.error;
  }
  if (!written.kept_as.empty()) {
    std::printf("[fentrola] %s could not be loaded whole; kept as %s\n", path.c_str(), written.kept_as.c_str());
  }
  unloaded = false;
  return 0;
}

// The words of the dialog after a failed exit write.
std::string FailureWords(int error) {
  return error == EEXIST ? "TOO MANY .BAD FILES" : WriteFailureWords(error);
}

// The marker of an exit write of text, written before it (text given) and
// removed once it stood (null). Where the card has no room for the
// fingerprint, an empty marker still says that the write did not happen.
void SetMarker(const std::string& path, const std::string* text) {
  int error = 0;
  if (text == nullptr ? RemoveDurably(path, &error)
                      : WriteFileAtomic(path, MarkerText(*text), &error) || WriteFileAtomic(path, "", &error)) {
    return;
  }
  std::printf("[fentrola] cannot %s %s: %s\n", text != nullptr ? "write" : "remove", path.c_str(),
              std::strerror(error));
}

}  // namespace

int App::WriteExitAutosave(const std::string& text) {
  const std::string primary = AutosavePath();
  const std::string spare = SpareAutosavePath();
  bool primary_in_the_way = false;
  int error = WriteKeeping(primary, text, autosave_unloaded, autosave_in_tmp, &primary_in_the_way);
  if (error == 0) {
    // Now autosave.mrd holds the work, and the next start resumes it
    // whatever stands at the spare's name. A spare resumed whole is this
    // very project: removed. Anything else there is kept aside, also a spare
    // the start found only under its temporary name.
    if (spare_in_tmp && PutInPlace(spare + ".tmp", spare)) spare_in_tmp = false;
    if (PathOccupied(spare)) {
      std::string kept;
      int removal = 0;
      if (spare_unloaded) {
        errno = 0;
        if (MoveAside(spare, &kept)) {
          std::printf("[fentrola] %s kept as %s\n", spare.c_str(), kept.c_str());
        } else {
          std::printf("[fentrola] %s could not be moved aside (%s); autosave.mrd is resumed before it\n",
                      spare.c_str(), std::strerror(errno != 0 ? errno : EEXIST));
        }
      } else if (!RemoveDurably(spare, &removal)) {
        std::printf("[fentrola] cannot remove %s (%s); autosave.mrd is resumed before it\n", spare.c_str(),
                    std::strerror(removal));
      }
    }
    autosave_from_spare = false;
    spare_unloaded = false;
    return 0;
  }
  // Only a damaged autosave.mrd that cannot be moved aside sends the work to
  // the spare; a write that failed (a full or read-only card) changes
  // nothing at all.
  if (!primary_in_the_way) return error;
  error = WriteKeeping(spare, text, spare_unloaded, spare_in_tmp);
  if (error != 0) return error;
  std::printf("[fentrola] %s is in the way; the autosave is %s until a .bad name is free\n", primary.c_str(),
              spare.c_str());
  autosave_from_spare = true;
  return 0;
}

int App::WriteExitSettings(const std::string& text) {
  return WriteKeeping(SettingsPath(), text, settings_unread, settings_in_tmp);
}

App::ExitSave App::SaveShutdownState() {
  ExitSave result;
  if (!writes_enabled || exit_state_settled) return result;
  int folder_error = 0;
  CreateDirectories(data_dir + "/projects", &folder_error);
  SharedStore(settings->last_project, current_slot);
  // Each write has a marker, written before it and removed after it: a
  // marker left standing tells the next start that this write may not have
  // happened (also where the exit cannot ask: a signal, a closed window).
  // It holds a fingerprint of the text, so that a start that finds this
  // text standing after all does not call it lost.
  const std::string autosave_text = SaveProjectText(*project);
  SetMarker(AutosaveMarkerPath(), &autosave_text);
  result.autosave_error = WriteExitAutosave(autosave_text);
  // Without its folder the autosave could only fail: the folder's cause is
  // the one to name.
  if (result.autosave_error != 0 && folder_error != 0) result.autosave_error = folder_error;
  if (result.autosave_error == 0) SetMarker(AutosaveMarkerPath(), nullptr);
  const std::string settings_text = SettingsText(*settings);
  SetMarker(SettingsMarkerPath(), &settings_text);
  result.settings_error = WriteExitSettings(settings_text);
  if (result.settings_error == 0) SetMarker(SettingsMarkerPath(), nullptr);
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
      // on the card is said. A mix that stands with a header to match (whole
      // beside a failed stem, not confirmed, or cut short) is the take the
      // SYS page names.
      ShowMessage(RecordingFailedText(*recorder));
      if (WavWriter::Stands(recorder->mix_outcome)) last_recording = recorder->current;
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

// A take ends by itself where nothing more of it can be recorded: at the
// WAV size limit, or once the card refuses the mix file.
void App::UpdateMixRecording() {
  if (recorder && recorder->recording.load(std::memory_order_relaxed) &&
      (recorder->at_limit.load(std::memory_order_acquire) || recorder->mix_failed.load(std::memory_order_acquire))) {
    ToggleMixRecording();
  }
}

}  // namespace fent
