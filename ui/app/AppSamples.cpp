// Samples on sampler voices: loading a WAV from the samples folder into a
// voice, reloading every voice's sample after a project changes, and the
// sample list that A on a sampler's name opens.
//
// Main thread. The WAV is read before the engine mutex is taken; only the
// swap of the shared sample into the voice's player happens under it, and
// the previous sample is let go after the unlock, so the audio thread never
// waits on a file and never frees a sample.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/engine/AudioEngine.h"
#include "core/io/FileUtil.h"
#include "core/text/NameText.h"
#include "modules/sampler/SamplerEngine.h"
#include "ui/app/App.h"
#include "ui/widgets/FileListRows.h"
#include "ui/widgets/FileNameField.h"

namespace fent {

namespace {

// The voice's sample player, or null when its module is none.
SamplerEngine* VoiceSampler(Engine* module) {
  if (!module || !module->IsSampler()) return nullptr;
  return dynamic_cast<SamplerEngine*>(module);
}

}  // namespace

std::string App::SamplesFolder() const { return data_dir + "/samples"; }

void App::InstallSample(int voice, std::shared_ptr<const SampleData> sample) {
  std::shared_ptr<const SampleData> previous;
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    if (SamplerEngine* sampler = VoiceSampler(VoiceModule(voice))) {
      previous = sampler->sample();
      sampler->SetSample(std::move(sample));
    }
  }
  previous.reset();  // freed here, outside the lock, when this was the last holder
}

bool App::LoadSample(int voice, const std::string& name) {
  if (voice < 0 || voice >= kVoiceCount || !engine) return false;
  // A newly chosen name that a cut would lose (it would name no file at the
  // next load) or that holds a control character is refused whole.
  if (!FileNameUsable(name, FieldText(project->track_sample[voice]))) return false;
  std::shared_ptr<const SampleData> sample;
  if (!name.empty()) {
    std::string error;
    const std::string path = SamplesFolder() + "/" + name;
    // Voices naming the same file share one decoded copy.
    sample = sample_cache.Load(path, &error);
    if (!sample) {
      const std::string shown = ShowControlCharacters(name);
      std::printf("[fentrola] can't read sample %s (%s)\n", shown.c_str(), error.c_str());
      ShowMessage("CAN'T READ ", shown, " (" + error + ")");
      // What the screens say of the voice while it stays without its sample:
      // found of the file the project names for it. Another file chosen and
      // refused leaves the voice as it was, and what is said of it with it.
      if (name == FieldText(project->track_sample[voice])) {
        sample_faults[voice] = FileFault::OfFailedLoad(name, path, error);
      }
      return false;
    }
  }
  sample_faults[voice] = FileFault();
  if (sample && sample->cut_short) {
    // What the file holds plays; the screen says it is not the whole sample.
    // The length is rounded down: never more than is there.
    const int64_t tenths = static_cast<int64_t>(sample->frames) * 10 / static_cast<int64_t>(sample->rate);
    char text[48];
    std::snprintf(text, sizeof text, " IS CUT SHORT - %lld.%lld S LOADED", static_cast<long long>(tenths / 10),
                  static_cast<long long>(tenths % 10));
    const std::string shown = ShowControlCharacters(name);
    std::printf("[fentrola] sample %s is cut short: %d frames loaded\n", shown.c_str(), sample->frames);
    ShowMessage("", shown, text);
  }
  InstallSample(voice, std::move(sample));
  StoreFileName(project->track_sample[voice], name);
  return true;
}

bool App::VoiceHoldsSample(int voice) const {
  SamplerEngine* sampler = voice >= 0 && voice < kVoiceCount ? VoiceSampler(VoiceModule(voice)) : nullptr;
  if (!sampler) return false;
  const std::shared_ptr<const SampleData> sample = sampler->sample();
  return sample && sample->frames >= 1;
}

FileFault App::VoiceSampleFault(int voice) const {
  if (voice < 0 || voice >= kVoiceCount || !VoiceSampler(VoiceModule(voice))) return {};
  const std::string named = FieldText(project->track_sample[voice]);
  if (named.empty() || VoiceHoldsSample(voice)) return {};
  return FileFault::OfNameNotInUse(named, sample_faults[voice]);
}

int App::ReloadVoiceSamples() {
  // Counted by name: voices that share a file that cannot be loaded are one
  // file not loaded, as they would have shared one decoded copy.
  std::vector<std::string> not_loaded;
  for (int v = 0; v < kVoiceCount; ++v) {
    if (!VoiceIsSampler(v)) continue;
    const std::string name = FieldText(project->track_sample[v]);
    if (LoadSample(v, name)) continue;
    // The voice plays silence, but the project keeps the name: a card that is
    // briefly missing, or a project copied without its samples, must not
    // lose the reference at the next save.
    InstallSample(v, nullptr);
    if (std::find(not_loaded.begin(), not_loaded.end(), name) == not_loaded.end()) not_loaded.push_back(name);
  }
  return static_cast<int>(not_loaded.size());
}

std::vector<std::string> App::SampleFiles() const {
  std::vector<std::string> files;
  for (const char* ext : {".wav", ".WAV", ".Wav"}) {
    const std::vector<std::string> found = ListFilesWithExtension(SamplesFolder(), ext);
    files.insert(files.end(), found.begin(), found.end());
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

void App::OpenSamplePicker(int voice) {
  if (voice < 0 || voice >= kVoiceCount) return;
  CreateDirectories(SamplesFolder());
  const std::vector<std::string> files = SampleFiles();
  const int count = static_cast<int>(files.size());
  const std::string current = FieldText(project->track_sample[voice]);
  // The rows say what is true as the list opens: a file now standing at the
  // name the voice could not load is loaded, or found unreadable, first.
  if (VoiceSampleFault(voice).Any() && PathOccupied(SamplesFolder() + "/" + current)) LoadSample(voice, current);
  const FileFault fault = VoiceSampleFault(voice);
  const bool missing = fault.Any();
  // An empty list says where WAV files go, as the picture list does.
  if (files.empty()) ShowMessage("PUT WAV FILES IN THE SAMPLES FOLDER");
  FileListRows rows = MakeFileListRows("(NO SAMPLE)", files, current, fault.Word());
  const int record_row = rows.first_file + count;
  rows.items.push_back("* RECORD THE MIX");
  rows.items.push_back("* RECORD THE INPUT");
  // Moving the highlight decodes nothing: a folder of long takes must not
  // stall a frame per row. The chosen row is loaded (or recorded) when the
  // list is committed; a cancel leaves the voice as it was.
  OpenList("V" + std::to_string(voice + 1) + " SAMPLER  SAMPLE", std::move(rows.items), rows.selection,
           TrackColour(voice), nullptr);
  // PickSampleFile and PickRecordSource, both on commit.
  list.on_choose = [this, voice, files, count, rows, record_row, current, missing](int row) {
    if (row == 0) {
      LoadSample(voice, "");
    } else if (row == rows.kept_row) {
      // The project's own name stays. A file now standing at that name is
      // loaded (or the screen says why it cannot be); one still away leaves
      // the voice as the page already shows it, MISSING or UNREADABLE.
      if (missing && PathOccupied(SamplesFolder() + "/" + current)) LoadSample(voice, current);
    } else if (const int i = rows.FileOf(row, count); i >= 0) {
      LoadSample(voice, files[i]);
    } else if (row == record_row || row == record_row + 1) {
      StartRecording(voice, row - record_row);
    }
  };
  // A on the name the project keeps keeps it, whether it plays or not.
  list.row_action = [record_row, kept = rows.kept_row](int row) {
    return std::string(row >= record_row ? "RECORD" : row == kept ? "KEEP" : "LOAD");
  };
  list.row_word = [rows](int row) { return rows.WordOf(row); };
}

}  // namespace fent
