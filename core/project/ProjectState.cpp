/*
 * Builds and resets the fixed-size project record, and finds the module behind a voice and its
 * knobs by saved name. The constructor zeroes the record and sets its first values.
 * ResetProjectData then clears the kept file lines and fills modulation plug-in defaults. It gives
 * each voice its default module id with that module's knob defaults, and sets default effects,
 * marbles and image-scan values, the song and every track. Voice lookups read module_id through a
 * terminated copy, and fall back to the voice's default module when the registry has no match.
 */
#include "core/project/ProjectState.h"

#include <cstring>
#include <string_view>

#include "core/registry/EngineRegistry.h"
#include "core/project/ImageScanParams.h"
#include "core/project/MarblesParams.h"
#include "core/project/ProjectKeptLines.h"
#include "core/project/ProjectModPlugin.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "core/text/NameText.h"

namespace fent {
namespace {

// Shared by the constructor and the reset. The third send (0.15) feeds effect slot 2, and the
// first two start silent.
void ResetMixerStrip(MixerStrip& strip) {
  strip.level = 0.75f;
  strip.pan = 0.5f;
  strip.send[0] = 0.0f;
  strip.send[1] = 0.0f;
  strip.send[2] = 0.15f;
  strip.mute = 0;
  strip.solo = 0;
}

// Rows past song_length are reset too. A song made longer later finds rows of 4 bars that play
// pattern 0 on every voice.
void ResetSong(ProjectState& p) {
  p.song_mode = 0;
  p.song_loop = 1;
  p.song_length = 1;
  for (SongRow& row : p.song) {
    row.repeats = 4;
    for (int8_t& pattern : row.pattern) pattern = 0;
  }
}

void ResetAllTracks(ProjectState& p) {
  for (auto& pattern : p.track) {
    for (Track& track : pattern) ResetTrack(track);
  }
}

// The module id of a voice as a terminated string, whatever the field holds.
constexpr size_t kIdField = sizeof(ProjectState::module_id[0]);

// Copies all 16 bytes and terminates at the 17th. A field filled to its end with no terminator
// still gives a 16-byte string, and the read never runs past the field.
void ModuleIdOf(const ProjectState& p, int voice, char (&out)[kIdField + 1]) {
  std::memcpy(out, p.module_id[voice], sizeof p.module_id[voice]);
  out[sizeof p.module_id[voice]] = '\0';
}


}  // namespace

ProjectState::ProjectState() {
  // Zeroing the whole record leaves module ids, effect ids and file names empty until
  // ResetProjectData fills them.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  CopyText(name, kDefaultProjectName);
  bpm = 120.0f;
  swing = 0.5f;
  master = 0.8f;
  for (VoiceParams& v : voice) {
    for (LfoRoute& route : v.lfo) {
      // Every route starts at source 0 with no destination and rate 0.35. The per-route defaults
      // of a reset come from ResetVoiceParams instead.
      route = LfoRoute{0, 0, 0, kRouteDestNone, 0.35f, 0.0f, 0.0f};
    }
  }
  for (MixerStrip& strip : mixer) ResetMixerStrip(strip);
  returns[0] = 0.8f;
  returns[1] = 0.7f;
  returns[2] = 0.7f;
  // Band j feeds voice j, so bands 0..9 map to voices 0..9.
  for (int j = 0; j < kImageBandCount; ++j) image_bands[j] = static_cast<int8_t>(j);
  ResetSong(*this);
  ResetAllTracks(*this);
}

Step DefaultStep() {
  Step step{};
  step.on = 0;
  step.note = 60;
  step.velocity = 100;
  step.length = 4;
  step.probability = 100;
  step.ratchet = 1;
  step.micro = 0;
  for (uint16_t& lock : step.locks) lock = kLockNone;
  return step;
}

void ResetTrack(Track& track) {
  // Made once and copied whole: a reset or a load writes all 160 tracks.
  static const Track* const kDefault = [] {
    // The default track is built on the first call only; later calls just copy it.
    static Track t;
    t.length = 16;
    t.rate = 2;
    const Step step = DefaultStep();
    for (Step& s : t.steps) s = step;
    for (auto& lane : t.lanes) {
      for (Step& s : lane) s = step;
    }
    return &t;
  }();
  std::memcpy(static_cast<void*>(&track), kDefault, sizeof track);
}

void CopyText(char* dest, size_t capacity, const char* text) {
  // A zero capacity writes nothing, not even a terminator.
  if (capacity == 0) return;
  size_t n = 0;
  if (text != nullptr) {
    // A character the cut would split goes whole; it reaches at most three
    // bytes past the cut.
    n = Utf8CutLength(std::string_view(text, strnlen(text, capacity + 3)), capacity - 1);
    std::memcpy(dest, text, n);
  }
  // Zeroes the rest of the field, so no old bytes stay after the text. For example, capacity 8 and
  // "ABCDEFGHIJ" give 7 bytes and one zero, and null text gives eight zeros.
  std::memset(dest + n, 0, capacity - n);
}

void ResetProjectData(ProjectState& p) {
  // Kept lines and missing ids from the last file go first, so a reset never saves lines of a
  // project no longer loaded.
  KeptProjectLines().Clear();

  std::memset(p.mod_values, 0, sizeof p.mod_values);
  // Defaults are set only for the sections and knobs the loaded plug-in reports. Without one,
  // every modulation value stays 0.
  if (ProjectModPluginLoaded()) {
    const int sections = ProjectModSectionCount();
    for (int i = 0; i < sections; ++i) {
      const int count = ProjectModSectionParamCount(i);
      const ParamDesc* params = ProjectModSectionParams(i);
      for (int j = 0; j < count; ++j) p.mod_values[i][j] = params[j].default_value;
    }
  }

  p.bpm = 120.0f;
  p.swing = 0.5f;
  CopyText(p.name, kDefaultProjectName);
  p.master = 0.8f;

  for (int v = 0; v < kVoiceCount; ++v) {
    const char* id = DefaultModuleId(static_cast<unsigned>(v));
    CopyText(p.module_id[v], id);
    // Knob defaults follow the module the default id names, so they match the module just set.
    ResetVoiceParams(FindEngine(id), p.voice[v]);
    ResetMixerStrip(p.mixer[v]);
    CopyText(p.track_sample[v], "");
  }

  for (int j = 0; j < kFxSlotCount; ++j) {
    ResetFxSlot(p.fx[j], FindFx(DefaultFxId(static_cast<unsigned>(j))));
  }
  p.returns[0] = 0.8f;
  p.returns[1] = 0.7f;
  p.returns[2] = 0.7f;

  const ParamDesc* marbles = MarblesParams();
  for (int i = 0; i < kMarblesParamCount; ++i) p.marbles[i] = marbles[i].default_value;

  // Every voice gets root 0, scale 0 and snapping off.
  std::memset(p.scale, 0, sizeof p.scale);
  CopyText(p.image_file, "");
  for (int j = 0; j < kImageBandCount; ++j) p.image_bands[j] = static_cast<int8_t>(j);
  const ParamDesc* image = ImageScanParams();
  for (int i = 0; i < kImageParamCount; ++i) p.image[i] = image[i].default_value;

  ResetSong(p);
  ResetAllTracks(p);
}

int VoiceModuleIndex(const ProjectState& p, int voice) {
  // A voice out of range gives voice 0's default module rather than -1.
  if (voice < 0 || voice >= kVoiceCount) return FindEngine(DefaultModuleId(0));
  char id[kIdField + 1];
  ModuleIdOf(p, voice, id);
  const int index = FindEngine(id);
  // For example, "nosuchmodule" on voice 2 gives the index of that voice's default module.
  return index >= 0 ? index : FindEngine(DefaultModuleId(static_cast<unsigned>(voice)));
}

bool VoiceIsMissingPlugin(const ProjectState& p, int voice) {
  if (voice < 0 || voice >= kVoiceCount) return false;
  char id[kIdField + 1];
  ModuleIdOf(p, voice, id);
  const int index = FindEngine(id);
  // Only a registry placeholder for a missing module can count. A real module never does.
  if (index < 0 || !List()[static_cast<size_t>(index)].missing) return false;
  // The kept id is the one the file gave, which may be longer than the
  // registry's 15-byte cut (made between characters).
  const std::string_view read = KeptProjectLines().missing_module_ids[voice];
  // For example, a module_id of "gonemod" on a placeholder is not missing until the kept id from
  // the file also reads "gonemod".
  return !read.empty() && read.substr(0, Utf8CutLength(read, kMaxModuleIdLength)) == id;
}

std::string SavedParamName(const ParamDesc& desc, int index) {
  if (desc.name != nullptr && desc.name[0] != '\0') return desc.name;
  // For example, an unnamed knob at index 2 is saved and found as "P3".
  return "P" + std::to_string(index + 1);
}

int FindParam(const ProjectState& p, int voice, const char* name) {
  if (name == nullptr) return -1;
  const int index = VoiceModuleIndex(p, voice);
  const int count = EngineParamCount(index);
  for (int i = 0; i < count; ++i) {
    // The first exact match wins; case and trailing blanks must agree.
    if (SavedParamName(EngineParamDesc(index, i), i) == name) return i;
  }
  return -1;
}

int FindParam(const ProjectState& p, int voice, const std::string& name) {
  // Names with an embedded NUL match no descriptor.
  if (name.find('\0') != std::string::npos) return -1;
  return FindParam(p, voice, name.c_str());
}

bool FindSubParam(const ProjectState& p, int voice, const char* name, int* sub, int* param) {
  if (name == nullptr) return false;
  // Searches sub-tracks in order, and the first knob with the name wins. The outputs are written
  // only on a match, and either may be null.
  Engine* module = EnginePrototype(VoiceModuleIndex(p, voice));
  const int subs = ModuleSubtrackCount(module);
  for (int s = 0; s < subs; ++s) {
    const int count = ModuleSubtrackParamCount(module, s);
    const ParamDesc* table = module->SubtrackParams(s);
    for (int k = 0; k < count; ++k) {
      if (SavedParamName(table[k], k) == name) {
        if (sub != nullptr) *sub = s;
        if (param != nullptr) *param = k;
        return true;
      }
    }
  }
  return false;
}

bool FindSubParam(const ProjectState& p, int voice, const std::string& name, int* sub,
                  int* param) {
  if (name.find('\0') != std::string::npos) return false;
  return FindSubParam(p, voice, name.c_str(), sub, param);
}

}  // namespace fent
