// Project slots, the autosave, settings.cfg and the mix recording.
//
// Nothing here may lose the user's work: every file is written through
// WriteFileAtomic (a temporary file renamed over the old one, so a failed or
// interrupted write leaves the previous file whole), a failed save says so,
// and a project file that cannot be read changes nothing.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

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

}  // namespace

std::string App::SlotPath(int slot) const {
  char name[32];
  std::snprintf(name, sizeof(name), "/P%02d.mrd", slot + 1);
  return data_dir + "/projects" + name;
}

std::string App::AutosavePath() const { return data_dir + "/projects/autosave.mrd"; }

std::string App::SettingsPath() const { return data_dir + "/settings.cfg"; }

void App::SaveSlot(int slot) {
  if (slot < 0 || slot >= kSlotCount) return;
  if (!writes_enabled) {
    ShowMessage("SAVING IS OFF IN THIS RUN");
    return;
  }
  CreateDirectories(data_dir + "/projects");
  const std::string text = SaveProjectText(*project);
  if (WriteFileAtomic(SlotPath(slot), text)) {
    ShowMessage("SAVED TO SLOT " + TwoDigits(slot + 1));
  } else {
    std::printf("[fentrola] cannot write %s\n", SlotPath(slot).c_str());
    ShowMessage("SAVE FAILED - CARD READ-ONLY?");
  }
}

bool App::LoadSlot(int slot) {
  if (slot < 0 || slot >= kSlotCount) return false;
  std::string text;
  std::string why;
  if (!ReadWholeFile(SlotPath(slot), text, kMaxTextFileBytes, &why)) {
    if (why == "can't open") {
      ShowMessage("SLOT IS EMPTY");
    } else {
      std::printf("[fentrola] %s: %s\n", SlotPath(slot).c_str(), why.c_str());
      ShowMessage("SLOT IS NOT A PROJECT");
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
  ShowMessage("LOADED SLOT " + TwoDigits(slot + 1));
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
  // refused without blocking or reading it; the program starts on its
  // defaults or the demo, as for any unreadable file.
  std::string text;
  std::string why;
  if (ReadWholeFile(SettingsPath(), text, kMaxTextFileBytes, &why)) {
    ParseSettings(text.c_str(), *settings);
  } else if (why != "can't open") {
    std::printf("[fentrola] %s: %s; defaults used\n", SettingsPath().c_str(), why.c_str());
  }
  current_slot = std::clamp(SharedLoad(settings->last_project), 0, kSlotCount - 1);

  bool loaded = false;
  std::string autosave;
  const bool read = ReadWholeFile(AutosavePath(), autosave, kMaxTextFileBytes, &why);
  if (!read && why != "can't open") {
    std::printf("[fentrola] %s: %s; left untouched, demo loaded\n", AutosavePath().c_str(), why.c_str());
  }
  if (read) {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    loaded = LoadProjectText(autosave.c_str(), *project, *engine);
  }
  if (!loaded) {
    if (read) {
      // Kept as it is: nothing writes over it until the next successful save.
      std::printf("[fentrola] %s is not a project; left untouched, demo loaded\n",
                  AutosavePath().c_str());
    }
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      LoadDemoProject(*project, *engine);
    }
    ShowMessage("DEMO LOADED - PRESS START");
  }
  ReloadProjectImage();
  ReloadVoiceSamples();
}

void App::SaveShutdownState() {
  if (!writes_enabled) return;
  CreateDirectories(data_dir + "/projects");
  SharedStore(settings->last_project, current_slot);
  if (!WriteFileAtomic(AutosavePath(), SaveProjectText(*project))) {
    std::printf("[fentrola] cannot write %s\n", AutosavePath().c_str());
  }
  if (!WriteFileAtomic(SettingsPath(), SettingsText(*settings))) {
    std::printf("[fentrola] cannot write %s\n", SettingsPath().c_str());
  }
}

void App::ToggleMixRecording() {
  if (!recorder) return;
  if (recorder->recording.load(std::memory_order_relaxed)) {
    if (!recorder->Stop()) {
      // A take the card refused is not offered as saved.
      ShowMessage("RECORDING FAILED");
      return;
    }
    last_recording = recorder->current;
    const size_t slash = last_recording.find_last_of('/');
    ShowMessage("SAVED " + (slash == std::string::npos ? last_recording : last_recording.substr(slash + 1)));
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
  ShowMessage(path.empty() ? "CANNOT WRITE RECORDINGS FOLDER" : "RECORDING MIX TO WAV");
}

}  // namespace fent
