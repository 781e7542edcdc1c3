#include "core/project/ProjectWriter.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/registry/EngineRegistry.h"
#include "core/project/ImageScanParams.h"
#include "core/project/MarblesParams.h"
#include "core/project/ProjectKeptLines.h"
#include "core/project/ProjectModPlugin.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"

namespace fent {
namespace {

// What the writer needs to know of a voice's module.
struct VoiceModule {
  int index = -1;
  Engine* prototype = nullptr;
  int knob_count = kCommonVoiceParamCount;
  int subtracks = 0;
  bool missing = false;
};

VoiceModule ModuleOf(const ProjectState& p, int v) {
  VoiceModule m;
  m.index = VoiceModuleIndex(p, v);
  m.prototype = EnginePrototype(m.index);
  m.knob_count = EngineParamCount(m.index);
  m.subtracks = ModuleSubtrackCount(m.prototype);
  m.missing = VoiceIsMissingPlugin(p, v);
  return m;
}

const char* NameOf(const ParamDesc& desc) { return desc.name != nullptr ? desc.name : ""; }

// Text of a fixed character field, read within its bounds.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

class Writer {
 public:
  std::string text;

  Writer& Key(const char* key) {
    text += key;
    return *this;
  }
  Writer& Int(long long value) {
    char buf[24];
    buf[0] = ' ';
    const auto result = std::to_chars(buf + 1, buf + sizeof buf, value);
    text.append(buf, result.ptr);
    return *this;
  }
  Writer& Float(float value) {
    text += ' ';
    AppendProjectFloat(text, value);
    return *this;
  }
  Writer& Text(const std::string& rest) {
    text += ' ';
    text += rest;
    return *this;
  }
  Writer& NameValue(const char* name, float value) {
    text += ' ';
    text += name;
    text += '|';
    AppendProjectFloat(text, value);
    return *this;
  }
  Writer& NameLock(const char* name, uint16_t lock) {
    text += ' ';
    text += name;
    text += '|';
    char buf[8];
    const auto result = std::to_chars(buf, buf + sizeof buf, lock);
    text.append(buf, result.ptr);
    return *this;
  }
  void End() { text += '\n'; }
};

// Locks are written only by the interface thread, the thread that saves, so
// they are compared in one block.
constexpr struct NoLocks {
  uint16_t locks[kLockCount];
  constexpr NoLocks() : locks() {
    for (uint16_t& lock : locks) lock = kLockNone;
  }
} kNoLocks;

bool AnyLock(const Step& step) {
  return std::memcmp(step.locks, kNoLocks.locks, sizeof step.locks) != 0;
}

bool StepWritten(const Step& step) { return SharedLoad(step.on) != 0 || AnyLock(step); }

// Main steps of a kit voice are never used and are not written: read back,
// a "step" line on a kit voice is the older lane bit mask and would turn into
// stray drum hits.
bool MainStepsWritten(const VoiceModule& m) { return m.subtracks == 0 || m.missing; }

bool TrackWritten(const Track& t, const VoiceModule& m) {
  if (t.length != 16 || t.rate != 2) return true;
  if (MainStepsWritten(m)) {
    for (const Step& s : t.steps) {
      if (StepWritten(s)) return true;
    }
  }
  for (const auto& lane : t.lanes) {
    for (const Step& s : lane) {
      if (StepWritten(s)) return true;
    }
  }
  return false;
}

std::string RouteDestText(int16_t dest, const VoiceModule& m) {
  if (dest == kRouteDestPitch) return "@PITCH";
  if (dest == kRouteDestAmp) return "@AMP";
  std::string text = "@NONE";
  if (dest >= 0 && dest < m.knob_count) text = SavedParamName(EngineParamDesc(m.index, dest), dest);
  const int sub_key = dest - kRouteDestSubBase;
  if (sub_key >= 0 && sub_key < kSubtrackSlots * kSubtrackParamSlots) {
    const int s = sub_key / kSubtrackParamSlots;
    const int k = sub_key % kSubtrackParamSlots;
    if (s < m.subtracks && k < ModuleSubtrackParamCount(m.prototype, s)) {
      text = SavedParamName(m.prototype->SubtrackParams(s)[k], k);
    }
  }
  return text;
}

void WriteVoiceKnobs(Writer& w, const ProjectState& p, int v, const VoiceModule& m) {
  const VoiceParams& vp = p.voice[v];
  for (int i = 0; i < m.knob_count; ++i) {
    w.Key("param").Int(v).NameValue(SavedParamName(EngineParamDesc(m.index, i), i).c_str(),
                                    SharedLoad(vp.values[i]));
    w.End();
  }
  for (int s = 0; s < m.subtracks; ++s) {
    const int count = ModuleSubtrackParamCount(m.prototype, s);
    const ParamDesc* table = m.prototype->SubtrackParams(s);
    for (int k = 0; k < count; ++k) {
      w.Key("sub").Int(v).NameValue(SavedParamName(table[k], k).c_str(), SharedLoad(vp.sub_values[s][k]));
      w.End();
    }
  }
  for (int r = 0; r < kRouteCount; ++r) {
    const LfoRoute& route = vp.lfo[r];
    w.Key("lfo").Int(v).Int(r).Int(route.source).Int(route.sync).Int(route.retrigger);
    w.Float(route.rate).Float(SharedLoad(route.depth)).Float(route.phase);
    w.Text(RouteDestText(route.dest, m));
    w.End();
  }
}

void WriteStep(Writer& w, int p, int v, int s, const Step& step) {
  w.Key("step").Int(p).Int(v).Int(s).Int(SharedLoad(step.on)).Int(SharedLoad(step.note));
  w.Int(SharedLoad(step.velocity)).Int(step.length).Int(step.probability).Int(step.ratchet);
  w.Int(step.micro);
  w.End();
}

void WriteLane(Writer& w, int p, int v, int l, int s, const Step& step) {
  w.Key("lane").Int(p).Int(v).Int(l).Int(s).Int(SharedLoad(step.on));
  w.Int(SharedLoad(step.velocity)).Int(step.length).Int(step.probability).Int(step.ratchet);
  w.Int(step.micro);
  w.End();
}

void WriteTrack(Writer& w, const Track& t, int p, int v, const VoiceModule& m) {
  w.Key("track").Int(p).Int(v).Int(t.length).Int(t.rate);
  w.End();
  if (MainStepsWritten(m)) {
    for (int s = 0; s < kStepCount; ++s) {
      const Step& step = t.steps[s];
      if (!StepWritten(step)) continue;
      WriteStep(w, p, v, s, step);
      if (m.missing) continue;
      for (int i = 0; i < kLockCount && i < m.knob_count; ++i) {
        const uint16_t lock = step.locks[i];
        if (lock == kLockNone) continue;
        w.Key("lock").Int(p).Int(v).Int(s).NameLock(SavedParamName(EngineParamDesc(m.index, i), i).c_str(),
                                                    lock);
        w.End();
      }
    }
  }
  for (int l = 0; l < kLaneCount; ++l) {
    const int lane_knobs = l < m.subtracks ? ModuleSubtrackParamCount(m.prototype, l) : 0;
    for (int s = 0; s < kStepCount; ++s) {
      const Step& step = t.lanes[l][s];
      if (!StepWritten(step)) continue;
      WriteLane(w, p, v, l, s, step);
      if (m.missing) continue;
      for (int k = 0; k < lane_knobs; ++k) {
        const uint16_t lock = step.locks[k];
        if (lock == kLockNone) continue;
        w.Key("llock").Int(p).Int(v).Int(l).Int(s);
        w.NameLock(SavedParamName(m.prototype->SubtrackParams(l)[k], k).c_str(), lock);
        w.End();
      }
    }
  }
}

}  // namespace

void AppendProjectFloat(std::string& text, float value) {
  if (std::isnan(value)) {
    text += "nan";
    return;
  }
  // Six significant digits in the shorter of fixed and exponent form, as
  // printf's %.6g writes them, without printf's format parsing and locale.
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value),
                                    std::chars_format::general, 6);
  text.append(buf, result.ptr);
}

std::string ProjectFloatText(float value) {
  std::string text;
  AppendProjectFloat(text, value);
  return text;
}

std::string SaveProjectText(const ProjectState& p) {
  const ProjectKeptLines& kept = KeptProjectLines();
  VoiceModule modules[kVoiceCount];
  for (int v = 0; v < kVoiceCount; ++v) modules[v] = ModuleOf(p, v);

  Writer w;
  w.text.reserve(16384);
  w.Key("FENTROLA 1").End();
  w.Key("name").Text(FieldText(p.name)).End();
  w.Key("bpm").Float(SharedLoad(p.bpm)).End();
  w.Key("swing").Float(SharedLoad(p.swing)).End();
  w.Key("master").Float(SharedLoad(p.master)).End();

  for (int v = 0; v < kVoiceCount; ++v) {
    const VoiceModule& m = modules[v];
    // A missing module is written by the id the file gave, in full.
    const std::string id =
        m.missing ? kept.missing_module_ids[v] : std::string(List()[static_cast<size_t>(m.index)].id);
    w.Key("engine").Int(v).Text(id).End();
  }

  for (int v = 0; v < kVoiceCount; ++v) {
    if (!modules[v].missing) WriteVoiceKnobs(w, p, v, modules[v]);
    const MixerStrip& mix = p.mixer[v];
    w.Key("mix").Int(v).Float(SharedLoad(mix.level)).Float(SharedLoad(mix.pan));
    w.Float(SharedLoad(mix.send[0])).Float(SharedLoad(mix.send[1])).Float(SharedLoad(mix.send[2]));
    w.Int(SharedLoad(mix.mute)).Int(SharedLoad(mix.solo)).End();
  }

  for (int s = 0; s < kFxSlotCount; ++s) {
    const int type = FxIndexOfSlot(p.fx, s);
    const FxDescriptor& row = FxRegistry()[static_cast<size_t>(type)];
    w.Key("fx_slot").Int(s).Text(row.id).End();
    const int count = row.param_count < kFxParamSlots ? row.param_count : kFxParamSlots;
    for (int k = 0; k < count; ++k) {
      w.Key("fx").Int(s).NameValue(NameOf(row.params[k]), SharedLoad(p.fx[s].params[k])).End();
    }
  }
  w.Key("returns").Float(SharedLoad(p.returns[0])).Float(SharedLoad(p.returns[1]));
  w.Float(SharedLoad(p.returns[2])).End();

  const ParamDesc* marbles = MarblesParams();
  for (int i = 0; i < kMarblesParamCount; ++i) {
    w.Key("marbles").NameValue(NameOf(marbles[i]), SharedLoad(p.marbles[i])).End();
  }
  for (int v = 0; v < kVoiceCount; ++v) {
    const VoiceScale& sc = p.scale[v];
    w.Key("scale").Int(v).Int(sc.root).Int(sc.scale).Int(sc.snap_notes).Int(sc.snap_mod).End();
  }
  if (p.image_file[0] != '\0') w.Key("image_file").Text(FieldText(p.image_file)).End();
  for (int v = 0; v < kVoiceCount; ++v) {
    if (p.track_sample[v][0] != '\0') {
      w.Key("track_sample").Int(v).Text(FieldText(p.track_sample[v])).End();
    }
  }
  w.Key("image_bands");
  for (int8_t band : p.image_bands) w.Int(band);
  w.End();
  const ParamDesc* image = ImageScanParams();
  for (int i = 0; i < kImageParamCount; ++i) {
    w.Key("image").NameValue(NameOf(image[i]), SharedLoad(p.image[i])).End();
  }

  const int song_length = p.song_length < 1 ? 1 : (p.song_length > kSongRowCount ? kSongRowCount : p.song_length);
  w.Key("song_mode").Int(p.song_mode).Int(p.song_loop).Int(p.song_length).End();
  for (int r = 0; r < song_length; ++r) {
    w.Key("song").Int(r).Int(p.song[r].repeats);
    for (int8_t pattern : p.song[r].pattern) w.Int(pattern);
    w.End();
  }

  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    for (int v = 0; v < kVoiceCount; ++v) {
      const Track& t = p.track[pattern][v];
      if (TrackWritten(t, modules[v])) WriteTrack(w, t, pattern, v, modules[v]);
    }
  }

  for (int v = 0; v < kVoiceCount; ++v) {
    if (!modules[v].missing) continue;
    for (const std::string& line : kept.kept_voice_lines[v]) w.Key(line.c_str()).End();
  }

  if (ProjectModPluginLoaded()) {
    w.Key("mod").Text(ProjectModPluginId()).End();
    const int sections = ProjectModSectionCount();
    for (int i = 0; i < sections; ++i) {
      const int count = ProjectModSectionParamCount(i);
      const ParamDesc* params = ProjectModSectionParams(i);
      for (int j = 0; j < count; ++j) {
        w.Key("modp").NameValue(NameOf(params[j]), SharedLoad(p.mod_values[i][j])).End();
      }
    }
  }
  for (const std::string& line : kept.kept_mod_lines) w.Key(line.c_str()).End();
  w.Key("end").End();
  return w.text;
}

}  // namespace fent
