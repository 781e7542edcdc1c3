#include "core/project/ProjectWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "core/registry/EngineRegistry.h"
#include "core/project/ImageScanParams.h"
#include "core/project/MarblesParams.h"
#include "core/project/ProjectKeptLines.h"
#include "core/project/ProjectModPlugin.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceKnobNames.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "core/text/NameText.h"

namespace fent {
namespace {

// What the writer needs to know of a voice's module, found once per save.
struct VoiceModule {
  int index = -1;
  int knob_count = kCommonVoiceParamCount;
  int subtracks = 0;
  bool missing = false;
  VoiceKnobNames names;
  size_t longest_name = 0;  // of its knobs and kit knobs
};

void FindModule(const ProjectState& p, int v, VoiceModule& m) {
  m.index = VoiceModuleIndex(p, v);
  m.names.Build(m.index);
  m.knob_count = m.names.knob_count();
  m.subtracks = m.names.subtrack_count();
  m.missing = VoiceIsMissingPlugin(p, v);
  for (int i = 0; i < m.knob_count; ++i) m.longest_name = std::max(m.longest_name, m.names.Knob(i).size());
  for (int s = 0; s < m.subtracks; ++s) {
    for (int k = 0; k < m.names.SubCount(s); ++k) m.longest_name = std::max(m.longest_name, m.names.Sub(s, k).size());
  }
}

const char* NameOf(const ParamDesc& desc) { return desc.name != nullptr ? desc.name : ""; }

// A file name as written: its bytes as they are (they name the file on the
// card), blanks at either end included, but for half a character an earlier
// cut left at its end.
template <size_t N>
std::string FileNameText(const char (&field)[N]) {
  std::string text = FieldText(field);
  text.resize(Utf8WholeLength(text));
  return text;
}

// Longest text of one number: a blank and a float (or a 64-bit integer).
constexpr size_t kNumberRoom = 40;

// A float's text at `at`, as AppendProjectFloat writes it; returns the end.
char* PutFloat(char* at, float value) {
  if (std::isnan(value)) {
    std::memcpy(at, "nan", 3);
    return at + 3;
  }
  // Six significant digits in the shorter of fixed and exponent form, as
  // printf's %.6g writes them, without printf's format parsing and locale.
  return std::to_chars(at, at + kNumberRoom - 1, static_cast<double>(value), std::chars_format::general, 6).ptr;
}

// Appends into one growing buffer: a full project is megabytes of short
// fields, and appending each to a string one by one cost more than the
// numbers themselves.
class Writer {
 public:
  // `expected`: about the size of the whole text. Growing a buffer of
  // megabytes step by step costs more in fresh memory pages than the writing.
  explicit Writer(size_t expected) { buf_.resize(expected); }

  Writer& Key(std::string_view key) {
    Put(key);
    return *this;
  }
  Writer& Int(long long value) {
    char* at = Room(kNumberRoom);
    *at++ = ' ';
    // Indices and step fields are nearly all below 100.
    if (value >= 0 && value < 10) {
      *at++ = static_cast<char>('0' + value);
      Advance(at);
    } else if (value >= 10 && value < 100) {
      *at++ = static_cast<char>('0' + value / 10);
      *at++ = static_cast<char>('0' + value % 10);
      Advance(at);
    } else {
      Advance(std::to_chars(at, at + kNumberRoom - 1, value).ptr);
    }
    return *this;
  }
  Writer& Float(float value) {
    char* at = Room(kNumberRoom);
    *at++ = ' ';
    Advance(PutFloat(at, value));
    return *this;
  }
  // A value of the line, written as it is. One holding a line break leaves
  // the whole line out (End): a line feed in it would break the line in two,
  // and the lines it made would be read as lines of their own. Any other
  // control character (a tab, an escape) is written as it is, so that a name
  // read from a file is saved back as it was read.
  Writer& Text(std::string_view rest) {
    if (HoldsLineBreak(rest)) spoiled_ = true;
    PutChar(' ');
    Put(rest);
    return *this;
  }
  // A kept line, verbatim, under the same rule.
  Writer& Line(std::string_view line) {
    if (HoldsLineBreak(line)) spoiled_ = true;
    Put(line);
    return *this;
  }
  Writer& NameValue(std::string_view name, float value) {
    Text(name);
    char* at = Room(kNumberRoom);
    *at++ = '|';
    Advance(PutFloat(at, value));
    return *this;
  }
  Writer& NameLock(std::string_view name, uint16_t lock) {
    Text(name);
    char* at = Room(kNumberRoom);
    *at++ = '|';
    Advance(std::to_chars(at, at + kNumberRoom - 1, lock).ptr);
    return *this;
  }
  // Ends the line; false when it was left out.
  bool End() {
    if (spoiled_) {
      if (left_out_ == 0) first_left_out_ = ShowControlCharacters({buf_.data() + line_start_, size_ - line_start_});
      ++left_out_;
      spoiled_ = false;
      size_ = line_start_;
      return false;
    }
    PutChar('\n');
    line_start_ = size_;
    return true;
  }

  std::string Take() {
    if (left_out_ > 0) {
      std::printf("[fentrola] project text: %d line(s) left out, each holding a line break in a name "
                  "(first: %s)\n",
                  left_out_, first_left_out_.c_str());
    }
    buf_.resize(size_);
    return std::move(buf_);
  }

 private:
  // Room for `extra` more bytes at the end; the buffer doubles when full.
  char* Room(size_t extra) {
    if (size_ + extra > buf_.size()) buf_.resize(std::max(buf_.size() * 2, size_ + extra));
    return buf_.data() + size_;
  }
  void Advance(char* end) { size_ = static_cast<size_t>(end - buf_.data()); }
  void Put(std::string_view s) {
    std::memcpy(Room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  void PutChar(char c) {
    *Room(1) = c;
    ++size_;
  }

  std::string buf_;
  size_t size_ = 0;
  size_t line_start_ = 0;
  bool spoiled_ = false;
  int left_out_ = 0;
  std::string first_left_out_;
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

std::string_view RouteDestText(int16_t dest, const VoiceModule& m) {
  if (dest == kRouteDestPitch) return "@PITCH";
  if (dest == kRouteDestAmp) return "@AMP";
  std::string_view text = "@NONE";
  if (dest >= 0 && dest < m.knob_count) text = m.names.Knob(dest);
  const int sub_key = dest - kRouteDestSubBase;
  if (sub_key >= 0 && sub_key < kSubtrackSlots * kSubtrackParamSlots) {
    const int s = sub_key / kSubtrackParamSlots;
    const int k = sub_key % kSubtrackParamSlots;
    if (s < m.subtracks && k < m.names.SubCount(s)) text = m.names.Sub(s, k);
  }
  return text;
}

void WriteVoiceKnobs(Writer& w, const ProjectState& p, int v, const VoiceModule& m) {
  const VoiceParams& vp = p.voice[v];
  for (int i = 0; i < m.knob_count; ++i) {
    w.Key("param").Int(v).NameValue(m.names.Knob(i), SharedLoad(vp.values[i]));
    w.End();
  }
  for (int s = 0; s < m.subtracks; ++s) {
    const int count = m.names.SubCount(s);
    for (int k = 0; k < count; ++k) {
      w.Key("sub").Int(v).NameValue(m.names.Sub(s, k), SharedLoad(vp.sub_values[s][k]));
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

// At least the bytes WriteTrack writes: a step line is at most 48 bytes, a
// lock line at most 32 and its knob's name.
size_t TrackBytesAtMost(const Track& t, const VoiceModule& m) {
  constexpr size_t kStepLine = 48;
  const size_t lock_line = 32 + m.longest_name;
  size_t bytes = kStepLine;
  auto add_step = [&](const Step& step, int knobs) {
    if (!StepWritten(step)) return;
    bytes += kStepLine;
    if (m.missing) return;
    for (int i = 0; i < knobs; ++i) {
      if (step.locks[i] != kLockNone) bytes += lock_line;
    }
  };
  if (MainStepsWritten(m)) {
    for (const Step& step : t.steps) add_step(step, std::min(kLockCount, m.knob_count));
  }
  for (int l = 0; l < kLaneCount; ++l) {
    const int lane_knobs = l < m.subtracks ? m.names.SubCount(l) : 0;
    for (const Step& step : t.lanes[l]) add_step(step, lane_knobs);
  }
  return bytes;
}

// The start of a step's lock lines, "lock P V S" or "llock P V L S", made
// once per step rather than once per lock.
class LockPrefix {
 public:
  LockPrefix(const char* key, std::initializer_list<int> indices, int step) {
    const size_t key_size = std::strlen(key);
    std::memcpy(text_, key, key_size);
    char* at = text_ + key_size;
    for (const int i : indices) at = Index(at, i);
    size_ = static_cast<size_t>(Index(at, step) - text_);
  }
  std::string_view View() const { return {text_, size_}; }

 private:
  static char* Index(char* at, int i) {
    *at++ = ' ';
    return std::to_chars(at, at + 12, i).ptr;
  }
  char text_[8 + 4 * 13];
  size_t size_;
};

void WriteTrack(Writer& w, const Track& t, int p, int v, const VoiceModule& m) {
  w.Key("track").Int(p).Int(v).Int(t.length).Int(t.rate);
  w.End();
  if (MainStepsWritten(m)) {
    for (int s = 0; s < kStepCount; ++s) {
      const Step& step = t.steps[s];
      if (!StepWritten(step)) continue;
      WriteStep(w, p, v, s, step);
      if (m.missing) continue;
      const LockPrefix prefix("lock", {p, v}, s);
      for (int i = 0; i < kLockCount && i < m.knob_count; ++i) {
        const uint16_t lock = step.locks[i];
        if (lock == kLockNone) continue;
        w.Key(prefix.View()).NameLock(m.names.Knob(i), lock);
        w.End();
      }
    }
  }
  for (int l = 0; l < kLaneCount; ++l) {
    const int lane_knobs = l < m.subtracks ? m.names.SubCount(l) : 0;
    for (int s = 0; s < kStepCount; ++s) {
      const Step& step = t.lanes[l][s];
      if (!StepWritten(step)) continue;
      WriteLane(w, p, v, l, s, step);
      if (m.missing) continue;
      const LockPrefix prefix("llock", {p, v, l}, s);
      for (int k = 0; k < lane_knobs; ++k) {
        const uint16_t lock = step.locks[k];
        if (lock == kLockNone) continue;
        w.Key(prefix.View()).NameLock(m.names.Sub(l, k), lock);
        w.End();
      }
    }
  }
}

}  // namespace

void AppendProjectFloat(std::string& text, float value) {
  char buf[kNumberRoom];
  text.append(buf, PutFloat(buf, value));
}

std::string ProjectFloatText(float value) {
  std::string text;
  AppendProjectFloat(text, value);
  return text;
}

std::string SaveProjectText(const ProjectState& p) {
  const ProjectKeptLines& kept = KeptProjectLines();
  VoiceModule modules[kVoiceCount];
  for (int v = 0; v < kVoiceCount; ++v) FindModule(p, v, modules[v]);

  // Everything but the tracks takes a few tens of kilobytes.
  size_t expected = size_t{1} << 16;
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    for (int v = 0; v < kVoiceCount; ++v) {
      const Track& t = p.track[pattern][v];
      if (TrackWritten(t, modules[v])) expected += TrackBytesAtMost(t, modules[v]);
    }
  }
  Writer w(expected);
  w.Key("FENTROLA 1").End();
  // The project name is a label, read as shown (a control character, which
  // only a damaged or hand-made file can have put there, as a blank) and
  // saved as shown: unlike a file name it names nothing on the card, and a
  // blank keeps the line whole where a carriage return would lose it. A byte
  // an earlier cut left broken is not written back.
  const std::string name = FieldText(p.name);
  const std::string label = CleanLabel(name);
  if (label != name) {
    std::printf("[fentrola] project name \"%s\" saved as \"%s\": broken bytes left out, control characters "
                "as blanks\n",
                ShowControlCharacters(name).c_str(), label.c_str());
  }
  w.Key("name").Text(label).End();
  w.Key("bpm").Float(SharedLoad(p.bpm)).End();
  w.Key("swing").Float(SharedLoad(p.swing)).End();
  w.Key("master").Float(SharedLoad(p.master)).End();

  bool engine_written[kVoiceCount];
  for (int v = 0; v < kVoiceCount; ++v) {
    const VoiceModule& m = modules[v];
    // A missing module is written by the id the file gave, in full.
    const std::string_view id =
        m.missing ? std::string_view(kept.missing_module_ids[v]) : List()[static_cast<size_t>(m.index)].id;
    engine_written[v] = w.Key("engine").Int(v).Text(id).End();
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
  if (p.image_file[0] != '\0') w.Key("image_file").Text(FileNameText(p.image_file)).End();
  for (int v = 0; v < kVoiceCount; ++v) {
    if (p.track_sample[v][0] != '\0') {
      w.Key("track_sample").Int(v).Text(FileNameText(p.track_sample[v])).End();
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
    // Without its engine line the kept lines would be read as the default
    // module's.
    if (!modules[v].missing || !engine_written[v]) continue;
    for (const std::string& line : kept.kept_voice_lines[v]) w.Line(line).End();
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
  for (const std::string& line : kept.kept_mod_lines) w.Line(line).End();
  w.Key("end").End();
  return w.Take();
}

}  // namespace fent
