#include "core/project/ProjectReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/registry/EngineRegistry.h"
#include "core/project/ImageScanParams.h"
#include "core/project/MarblesParams.h"
#include "core/project/ProjectKeptLines.h"
#include "core/project/ProjectModPlugin.h"
#include "core/project/VoiceKnobNames.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "core/text/NameText.h"

namespace fent {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The scanned decimal number `token` (sign, digits, point, exponent) as
// strtod reads it. from_chars takes no '+' and leaves out-of-range values to
// the caller, so those rare tokens go to strtod itself.
double ParseDouble(std::string_view token) {
  const char* first = token.data();
  const char* const last = first + token.size();
  if (first != last && *first == '+') ++first;
  double value = 0.0;
  const auto result = std::from_chars(first, last, value);
  if (result.ec == std::errc() && result.ptr == last) return value;
  return std::strtod(std::string(token).c_str(), nullptr);
}

// Reads the fields of one line the way stream extraction does: leading blanks
// skipped, the longest number at the cursor taken, and after the first field
// that cannot be read every further read fails too.
class Fields {
 public:
  explicit Fields(std::string_view line) : s_(line) {}

  bool Word(std::string_view& out) {
    if (failed_) return false;
    SkipSpace();
    const size_t start = pos_;
    while (pos_ < s_.size() && !IsSpace(s_[pos_])) ++pos_;
    if (pos_ == start) return Fail();
    out = s_.substr(start, pos_ - start);
    return true;
  }

  // A decimal integer; values beyond +-1e18 saturate (every caller holds the
  // value to a small range afterwards).
  bool Int(long long& out) {
    if (failed_) return false;
    SkipSpace();
    size_t i = pos_;
    bool negative = false;
    if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) negative = s_[i++] == '-';
    if (i >= s_.size() || !IsDigit(s_[i])) return Fail();
    constexpr long long kSaturated = 1000000000000000000LL;
    long long value = 0;
    for (; i < s_.size() && IsDigit(s_[i]); ++i) {
      value = value <= (kSaturated - 9) / 10 ? value * 10 + (s_[i] - '0') : kSaturated;
    }
    pos_ = i;
    out = negative ? -value : value;
    return true;
  }

  // A decimal float (digits, point, exponent; no "nan" or "inf" words). A
  // number beyond the float range reads as infinity: callers treat every
  // non-finite value as missing.
  bool Float(float& out) {
    if (failed_) return false;
    SkipSpace();
    size_t i = pos_;
    if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
    size_t digits = 0;
    while (i < s_.size() && IsDigit(s_[i])) ++i, ++digits;
    if (i < s_.size() && s_[i] == '.') {
      ++i;
      while (i < s_.size() && IsDigit(s_[i])) ++i, ++digits;
    }
    if (digits == 0) return Fail();
    if (i < s_.size() && (s_[i] == 'e' || s_[i] == 'E')) {
      size_t j = i + 1;
      if (j < s_.size() && (s_[j] == '+' || s_[j] == '-')) ++j;
      if (j < s_.size() && IsDigit(s_[j])) {
        while (j < s_.size() && IsDigit(s_[j])) ++j;
        i = j;
      }
    }
    const std::string_view token = s_.substr(pos_, i - pos_);
    pos_ = i;
    out = static_cast<float>(ParseDouble(token));
    return true;
  }

  // The rest of the line after the one blank that parts it from the field
  // before: a file name that runs to the end of the line keeps every byte
  // the writer put there, blanks at its start and end included. Knob names,
  // route destinations and ids are looked up through FormsOf.
  std::string_view Rest() {
    if (failed_) return {};
    size_t at = pos_;
    if (at < s_.size() && (s_[at] == ' ' || s_[at] == '\t')) ++at;
    return s_.substr(at);
  }

 private:
  void SkipSpace() {
    while (pos_ < s_.size() && IsSpace(s_[pos_])) ++pos_;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// NAME|VALUE: split at the last bar of the rest of the line.
bool SplitNameValue(std::string_view rest, std::string_view& name, std::string_view& value) {
  const size_t bar = rest.rfind('|');
  if (rest.empty() || bar == std::string_view::npos) return false;
  name = rest.substr(0, bar);
  value = rest.substr(bar + 1);
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The forms a knob name, a route destination or a module id is looked up
// by, in order: as written after the one blank that parts it from the field
// before (so that a name with blanks at its ends, as a plug-in may give one,
// reads back as it was saved), then, when nothing answers to that, without
// the blanks at its ends: a file edited by hand or written by another tool
// may hold one blank more, and the value must not be lost for it.
struct NameForms {
  std::string_view form[2];
  int count = 1;
};
NameForms FormsOf(std::string_view written) {
  NameForms forms;
  forms.form[0] = written;
  const std::string_view trimmed = TrimBlanks(written);
  if (trimmed.size() != written.size()) forms.form[forms.count++] = trimmed;
  return forms;
}

// Tries each form of a written name in turn; true once `found` answers to
// one (and took it).
template <class Found>
bool AnyForm(std::string_view written, Found found) {
  const NameForms forms = FormsOf(written);
  for (int n = 0; n < forms.count; ++n) {
    if (found(forms.form[n])) return true;
  }
  return false;
}

// strtof, strtod and strtol of a whole value text, taken by from_chars where
// it reads the same (a plain number, "inf", "nan"), else by the C function:
// leading blanks or '+', hexadecimal, values out of range.
bool HexAfter(const char* ptr, std::string_view text) {
  return ptr != text.data() + text.size() && (*ptr == 'x' || *ptr == 'X');
}
float StrToF(std::string_view text) {
  float value = 0.0f;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc() && !HexAfter(result.ptr, text)) return value;
  return std::strtof(std::string(text).c_str(), nullptr);
}
float StrToDToF(std::string_view text) {
  double value = 0.0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc() && !HexAfter(result.ptr, text)) return static_cast<float>(value);
  return static_cast<float>(std::strtod(std::string(text).c_str(), nullptr));
}
long StrToL(std::string_view text) {
  long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc()) return value;
  return std::strtol(std::string(text).c_str(), nullptr, 10);
}
uint16_t LockValue(std::string_view text) {
  const long value = StrToL(text);
  return static_cast<uint16_t>(value < 0 ? 0 : (value > kLockFullScale ? kLockFullScale : value));
}

// x held to lo..hi; a non-finite value becomes fallback.
float Limit(float x, float lo, float hi, float fallback) {
  if (!std::isfinite(x)) return fallback;
  return x < lo ? lo : (x > hi ? hi : x);
}
long long LimitInt(long long x, long long lo, long long hi) { return x < lo ? lo : (x > hi ? hi : x); }

bool InRange(long long x, int count) { return x >= 0 && x < count; }

// Image and sample names are plain file names inside their folders.
bool IsPlainFileName(std::string_view name) {
  if (name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

// A bounded copy of a text field, cut between UTF-8 characters. A carriage
// return the cut left at the end is dropped too, since the next read would
// drop it from the line end.
template <size_t N>
std::string FieldCut(std::string_view rest) {
  std::string text(rest.substr(0, Utf8CutLength(rest, N - 1)));
  while (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// The project name as it is shown and saved again: a byte an earlier cut
// left broken goes, a control character becomes a blank.
template <size_t N>
void SetName(char (&field)[N], std::string_view rest) {
  CopyText(field, CleanLabel(FieldCut<N>(rest)));
}

// A file name keeps its bytes (they name the file on the card, whatever its
// encoding) but for half a character at its end, the mark of an earlier cut.
// A control character is kept as read, and so written back: a line read from
// the file holds no line feed, and a name holding a carriage return (which
// the writer cannot write) is refused by the interface, which says why.
template <size_t N>
void SetFileName(char (&field)[N], std::string_view rest) {
  std::string text = IsPlainFileName(rest) ? FieldCut<N>(rest) : std::string();
  text.resize(Utf8WholeLength(text));
  CopyText(field, IsPlainFileName(text) ? text : std::string());
}

// The reset values of voice v's module, for knob values that are not finite.
VoiceParams VoiceDefaults(const ProjectState& p, int v) {
  VoiceParams defaults;
  ResetVoiceParams(VoiceModuleIndex(p, v), defaults);
  return defaults;
}

enum class ModLineState { kNone, kOwn, kOther };

class Reader {
 public:
  explicit Reader(ProjectState& p) : p_(p), kept_(KeptProjectLines()) {}

  void Line(std::string_view line) {
    Fields f(line);
    std::string_view key;
    if (!f.Word(key)) return;
    if (KeepForMissingVoice(key, line)) return;

    // Steps and their locks first: nearly every line of a full project.
    if (key == "lock") {
      LockLine(f);
    } else if (key == "llock") {
      LaneLockLine(f);
    } else if (key == "lane") {
      LaneLine(f);
    } else if (key == "step") {
      StepLine(f);
    } else if (key == "name") {
      SetName(p_.name, f.Rest());
    } else if (key == "bpm") {
      ReadFloat(f, p_.bpm, 20.0f, 300.0f, 120.0f);
    } else if (key == "swing") {
      ReadFloat(f, p_.swing, 0.5f, 0.75f, 0.5f);
    } else if (key == "master") {
      ReadFloat(f, p_.master, 0.0f, 1.0f, 0.8f);
    } else if (key == "engine") {
      EngineLine(f);
    } else if (key == "param") {
      Param(f);
    } else if (key == "sub") {
      Sub(f);
    } else if (key == "lfo") {
      Lfo(f);
    } else if (key == "mix") {
      Mix(f);
    } else if (key == "fx_slot") {
      FxSlot(f);
    } else if (key == "fx") {
      FxKnob(f);
    } else if (key == "clouds" || key == "delay" || key == "reverb") {
      OlderFx(f, key);
    } else if (key == "returns") {
      const float defaults[kFxSlotCount] = {0.8f, 0.7f, 0.7f};
      for (int j = 0; j < kFxSlotCount; ++j) ReadFloat(f, p_.returns[j], 0.0f, 1.0f, defaults[j]);
    } else if (key == "marbles") {
      NamedTable(f, MarblesParams(), kMarblesParamCount, p_.marbles);
    } else if (key == "scale") {
      Scale(f);
    } else if (key == "image_file") {
      SetFileName(p_.image_file, f.Rest());
    } else if (key == "track_sample") {
      long long v;
      if (f.Int(v) && InRange(v, kVoiceCount)) SetFileName(p_.track_sample[v], f.Rest());
    } else if (key == "sample_file") {
      long long n;
      if (f.Int(n) && (n == 0 || n == 1)) SetFileName(p_.track_sample[8 + n], f.Rest());
    } else if (key == "image_bands") {
      long long band;
      for (int j = 0; j < kImageBandCount && f.Int(band); ++j) {
        p_.image_bands[j] = static_cast<int8_t>(band < 0 ? -1 : (band > 9 ? 9 : band));
      }
    } else if (key == "image") {
      NamedTable(f, ImageScanParams(), kImageParamCount, p_.image);
    } else if (key == "song_mode") {
      long long mode = 0, loop = 1, length = 1;
      if (f.Int(mode) && f.Int(loop)) f.Int(length);
      p_.song_mode = mode != 0 ? 1 : 0;
      p_.song_loop = loop != 0 ? 1 : 0;
      p_.song_length = static_cast<int32_t>(LimitInt(length, 1, kSongRowCount));
    } else if (key == "song") {
      Song(f);
    } else if (key == "track") {
      TrackLine(f);
    } else if (key == "mod") {
      if (ProjectModPluginLoaded() && NamesModPlugin(f.Rest())) {
        mod_state_ = ModLineState::kOwn;
      } else {
        kept_.kept_mod_lines.emplace_back(line);
        mod_state_ = ModLineState::kOther;
      }
    } else if (key == "modp") {
      if (mod_state_ != ModLineState::kOwn || !ModParam(f)) kept_.kept_mod_lines.emplace_back(line);
    }
  }

  // Route source 11 (the voice's own image lane) of older files becomes the
  // first image band that feeds the voice.
  void ConvertOlderRouteSources() {
    for (int v = 0; v < kVoiceCount; ++v) {
      int band = v;
      for (int j = 0; j < kImageBandCount; ++j) {
        if (p_.image_bands[j] == v) {
          band = j;
          break;
        }
      }
      for (LfoRoute& route : p_.voice[v].lfo) {
        if (route.source == kRouteSourceOwnImageLane) {
          route.source = static_cast<uint8_t>(kRouteSourceImageBand0 + band);
        }
      }
    }
  }

 private:
  // Lines of a voice whose module is not installed are kept verbatim.
  bool KeepForMissingVoice(std::string_view key, std::string_view line) {
    if (!AnyVoiceMissing()) return false;
    int skip;
    if (key == "param" || key == "sub" || key == "lfo") {
      skip = 0;
    } else if (key == "lock" || key == "llock") {
      skip = 1;
    } else {
      return false;
    }
    Fields f(line);
    std::string_view word;
    f.Word(word);
    long long v = -1;
    for (int i = 0; i <= skip; ++i) {
      if (!f.Int(v)) return false;
    }
    if (!InRange(v, kVoiceCount) || !Voice(static_cast<int>(v)).missing) return false;
    kept_.kept_voice_lines[v].emplace_back(line);
    return true;
  }

  static void ReadFloat(Fields& f, float& field, float lo, float hi, float fallback) {
    float x;
    if (f.Float(x)) field = Limit(x, lo, hi, fallback);
  }

  void EngineLine(Fields& f) {
    long long v;
    if (!f.Int(v) || !InRange(v, kVoiceCount)) return;
    // The id runs to the end of the line, as the writer puts it: a plug-in's
    // id may hold a blank. An installed module is found by the id as
    // written, else without blanks at its ends; an id that names none is
    // kept without them. One holding a carriage return (a damaged file)
    // could not be saved back, and the voice keeps the module it has, as the
    // next load of that save would give it.
    const NameForms forms = FormsOf(f.Rest());
    std::string id;
    int index = -1;
    for (int i = 0; i < forms.count && (index < 0 || List()[static_cast<size_t>(index)].missing); ++i) {
      id = std::string(forms.form[i]);
      index = id.empty() ? -1 : FindEngine(id.c_str());
    }
    if (id.empty() || HoldsLineBreak(id)) return;
    if (index < 0 || List()[static_cast<size_t>(index)].missing) {
      const size_t entries = List().size();
      index = FindOrAddMissingEngine(id.c_str());
      if (index < 0) return;
      // A new placeholder may be what another voice's id now finds.
      if (List().size() != entries) ForgetVoices();
      // The id as the file gave it, so the next save writes it unchanged even
      // when it is longer than a registry id.
      kept_.missing_module_ids[v] = id;
    }
    CopyText(p_.module_id[v], List()[static_cast<size_t>(index)].id);
    voices_[v].ready = false;
    any_missing_ = -1;
    ResetVoiceParams(index, p_.voice[v]);
    ForgetEarlierLocks(static_cast<int>(v));
  }

  // Locks and kept lines read before an engine line belong to the module it
  // replaces: its knobs, not the new module's. Left in place they would be
  // saved under the new module (or, for a missing one, dropped only at the
  // next load), so what loads would not save back the same.
  void ForgetEarlierLocks(int v) {
    for (auto& pattern : p_.track) {
      Track& t = pattern[v];
      for (Step& step : t.steps) std::fill(std::begin(step.locks), std::end(step.locks), kLockNone);
      for (auto& lane : t.lanes) {
        for (Step& step : lane) std::fill(std::begin(step.locks), std::end(step.locks), kLockNone);
      }
    }
    kept_.kept_voice_lines[v].clear();
  }

  void Param(Fields& f) {
    long long v;
    std::string_view name, value;
    if (!f.Int(v) || !InRange(v, kVoiceCount) || !SplitNameValue(f.Rest(), name, value)) return;
    const int voice = static_cast<int>(v);
    const float x = StrToF(value);
    AnyForm(name, [&](std::string_view form) {
      const int i = Voice(voice).names.FindKnob(form);
      if (i < 0) return SetSubValue(voice, form, x);
      p_.voice[v].values[i] = std::isfinite(x) ? Limit(x, 0.0f, 1.0f, 0.0f) : VoiceDefaults(p_, voice).values[i];
      return true;
    });
  }

  void Sub(Fields& f) {
    long long v;
    std::string_view name, value;
    if (!f.Int(v) || !InRange(v, kVoiceCount) || !SplitNameValue(f.Rest(), name, value)) return;
    const float x = StrToF(value);
    AnyForm(name, [&](std::string_view form) { return SetSubValue(static_cast<int>(v), form, x); });
  }

  // False when no kit knob of the voice has that name.
  bool SetSubValue(int voice, std::string_view name, float x) {
    int s, k;
    if (!Voice(voice).names.FindSub(name, &s, &k)) return false;
    p_.voice[voice].sub_values[s][k] =
        std::isfinite(x) ? Limit(x, 0.0f, 1.0f, 0.0f) : VoiceDefaults(p_, voice).sub_values[s][k];
    return true;
  }

  void Lfo(Fields& f) {
    long long v, r, source, sync, retrigger;
    float rate, depth, phase;
    if (!f.Int(v) || !InRange(v, kVoiceCount) || !f.Int(r) || !InRange(r, kRouteCount)) return;
    if (!f.Int(source) || !f.Int(sync) || !f.Int(retrigger)) return;
    if (!f.Float(rate) || !f.Float(depth) || !f.Float(phase)) return;
    const int voice = static_cast<int>(v);
    const LfoRoute defaults = DefaultRoute(static_cast<int>(r));
    LfoRoute& route = p_.voice[v].lfo[r];
    route.source = static_cast<uint8_t>(LimitInt(source, 0, kRouteSourceCount - 1));
    route.sync = sync != 0 ? 1 : 0;
    route.retrigger = retrigger != 0 ? 1 : 0;
    route.rate = Limit(rate, 0.0f, 1.0f, defaults.rate);
    route.depth = Limit(depth, -1.0f, 1.0f, defaults.depth);
    route.phase = Limit(phase, 0.0f, 1.0f, defaults.phase);

    route.dest = kRouteDestNone;
    AnyForm(f.Rest(), [&](std::string_view form) { return RouteDest(voice, form, route.dest); });
  }

  // The destination named dest, or false (dest left alone) when no
  // destination has that name.
  bool RouteDest(int voice, std::string_view name, int16_t& dest) {
    if (name == "@PITCH") {
      dest = kRouteDestPitch;
      return true;
    }
    if (name == "@AMP") {
      dest = kRouteDestAmp;
      return true;
    }
    VoiceKnobNames& names = Voice(voice).names;
    const int i = names.FindKnob(name);
    int s, k;
    if (i >= 0) {
      dest = static_cast<int16_t>(i);
    } else if (name == "@NONE") {
      dest = kRouteDestNone;
    } else if (names.FindSub(name, &s, &k)) {
      dest = static_cast<int16_t>(kRouteDestSubBase + kSubtrackParamSlots * s + k);
    } else {
      return false;
    }
    return true;
  }

  void Mix(Fields& f) {
    long long v;
    if (!f.Int(v) || !InRange(v, kVoiceCount)) return;
    MixerStrip& m = p_.mixer[v];
    float x[5] = {0.75f, 0.5f, 0.0f, 0.0f, 0.15f};
    for (int i = 0; i < 5; ++i) {
      float read;
      if (f.Float(read)) x[i] = Limit(read, 0.0f, 1.0f, x[i]);
    }
    long long mute = 0, solo = 0;
    if (f.Int(mute)) f.Int(solo);
    m.level = x[0];
    m.pan = x[1];
    m.send[0] = x[2];
    m.send[1] = x[3];
    m.send[2] = x[4];
    m.mute = static_cast<uint8_t>(mute & 0xFF);
    m.solo = static_cast<uint8_t>(solo & 0xFF);
  }

  void FxSlot(Fields& f) {
    long long s;
    std::string_view id;
    if (!f.Int(s) || !InRange(s, kFxSlotCount) || !f.Word(id)) return;
    const int type = FindFx(std::string(id).c_str());
    if (type >= 0) ResetFxSlot(p_.fx[s], type);
  }

  void FxKnob(Fields& f) {
    long long s;
    std::string_view name, value;
    if (!f.Int(s) || !InRange(s, kFxSlotCount) || !SplitNameValue(f.Rest(), name, value)) return;
    const FxDescriptor& row = FxRegistry()[static_cast<size_t>(FxIndexOfSlot(p_.fx, static_cast<int>(s)))];
    const float x = StrToF(value);
    AnyForm(name, [&](std::string_view form) {
      bool found = false;
      for (int k = 0; k < row.param_count && k < kFxParamSlots; ++k) {
        if (row.params[k].name == nullptr || form != row.params[k].name) continue;
        p_.fx[s].params[k] = Limit(x, 0.0f, 1.0f, row.params[k].default_value);
        found = true;
      }
      return found;
    });
  }

  // Older files: "clouds", "delay" or "reverb" with the knob values in order.
  void OlderFx(Fields& f, std::string_view key) {
    const int slot = key == "clouds" ? 0 : (key == "delay" ? 1 : 2);
    const int type = FindFx(std::string(key).c_str());
    if (type < 0) return;
    ResetFxSlot(p_.fx[slot], type);
    const FxDescriptor& row = FxRegistry()[static_cast<size_t>(type)];
    float x;
    for (int k = 0; k < row.param_count && k < kFxParamSlots && f.Float(x); ++k) {
      p_.fx[slot].params[k] = Limit(x, 0.0f, 1.0f, row.params[k].default_value);
    }
  }

  // "marbles" and "image": every descriptor of that name gets the value.
  static void NamedTable(Fields& f, const ParamDesc* table, int count, float* values) {
    std::string_view name, value;
    if (!SplitNameValue(f.Rest(), name, value)) return;
    const float x = StrToDToF(value);
    AnyForm(name, [&](std::string_view form) {
      bool found = false;
      for (int i = 0; i < count; ++i) {
        if (table[i].name == nullptr || form != table[i].name) continue;
        values[i] = Limit(x, 0.0f, 1.0f, table[i].default_value);
        found = true;
      }
      return found;
    });
  }

  void Scale(Fields& f) {
    long long v;
    if (!f.Int(v) || !InRange(v, kVoiceCount)) return;
    long long n[4] = {0, 0, 0, 0};
    for (long long& x : n) {
      if (!f.Int(x)) x = 0;
    }
    VoiceScale& sc = p_.scale[v];
    sc.root = static_cast<uint8_t>(LimitInt(n[0], 0, 11));
    sc.scale = static_cast<uint8_t>(LimitInt(n[1], 0, 19));
    sc.snap_notes = n[2] != 0 ? 1 : 0;
    sc.snap_mod = n[3] != 0 ? 1 : 0;
  }

  void Song(Fields& f) {
    long long r;
    if (!f.Int(r) || !InRange(r, kSongRowCount)) return;
    SongRow& row = p_.song[r];
    long long repeats;
    row.repeats = static_cast<uint8_t>(f.Int(repeats) ? LimitInt(repeats, 1, 16) : 4);
    long long pattern;
    for (int j = 0; j < kVoiceCount && f.Int(pattern); ++j) {
      row.pattern[j] = static_cast<int8_t>(pattern < 0 ? -1 : (pattern > 15 ? 15 : pattern));
    }
  }

  // "p v" and, for steps, "s": true with the indices when all are in range.
  static bool TrackIndex(Fields& f, long long& p, long long& v) {
    return f.Int(p) && InRange(p, kPatternCount) && f.Int(v) && InRange(v, kVoiceCount);
  }

  void TrackLine(Fields& f) {
    long long p, v, length, rate;
    if (!TrackIndex(f, p, v) || !f.Int(length) || !f.Int(rate)) return;
    Track& t = p_.track[p][v];
    t.length = static_cast<uint8_t>(LimitInt(length, 1, kStepCount));
    t.rate = static_cast<uint8_t>(LimitInt(rate, 0, 4));
  }

  // The step fields after the indices: ON NOTE VEL LEN PROB RATCHET MICRO
  // (without NOTE for lane lines).
  struct StepFields {
    long long on, note, velocity, length, probability, ratchet, micro;
  };
  static bool ReadStepFields(Fields& f, bool with_note, StepFields& s) {
    s.note = 0;
    return f.Int(s.on) && (!with_note || f.Int(s.note)) && f.Int(s.velocity) && f.Int(s.length) &&
           f.Int(s.probability) && f.Int(s.ratchet) && f.Int(s.micro);
  }
  static Step MakeStep(const StepFields& s, uint8_t note) {
    Step step = DefaultStep();
    step.on = static_cast<uint8_t>(s.on & 0xFF);
    step.note = note;
    step.velocity = static_cast<uint8_t>(LimitInt(s.velocity, 1, 127));
    step.length = static_cast<uint8_t>(s.length & 0xFF);
    step.probability = static_cast<uint8_t>(LimitInt(s.probability, 0, 100));
    step.ratchet = static_cast<uint8_t>(LimitInt(s.ratchet, 1, 4));
    step.micro = static_cast<int8_t>(LimitInt(s.micro, -11, 11));
    return step;
  }

  void StepLine(Fields& f) {
    long long p, v, s;
    StepFields fields;
    if (!TrackIndex(f, p, v) || !f.Int(s) || !InRange(s, kStepCount)) return;
    if (!ReadStepFields(f, true, fields)) return;
    const int voice = static_cast<int>(v);
    Track& t = p_.track[p][v];
    const VoiceCache& cache = Voice(voice);
    const int subtracks = cache.names.subtrack_count();
    if (subtracks == 0 || cache.missing) {
      t.steps[s] = MakeStep(fields, static_cast<uint8_t>(LimitInt(fields.note, 0, 127)));
      return;
    }
    // Older kit form: NOTE is a bit mask of the lanes the step strikes.
    const uint8_t on = static_cast<uint8_t>(fields.on & 0xFF);
    if (on == 0) return;
    for (int j = 0; j < subtracks && j < 8; ++j) {
      if (((fields.note >> j) & 1) != 0) t.lanes[j][s] = MakeStep(fields, 0);
    }
  }

  void LockLine(Fields& f) {
    long long p, v, s;
    std::string_view name, value;
    if (!TrackIndex(f, p, v) || !f.Int(s) || !InRange(s, kStepCount)) return;
    if (!SplitNameValue(f.Rest(), name, value)) return;
    const int voice = static_cast<int>(v);
    const uint16_t lock = LockValue(value);
    VoiceKnobNames& names = Voice(voice).names;
    AnyForm(name, [&](std::string_view form) {
      const int i = names.FindKnob(form);
      int lane, k;
      if (i >= 0) {
        p_.track[p][v].steps[s].locks[i] = lock;
      } else if (names.FindSub(form, &lane, &k)) {
        p_.track[p][v].lanes[lane][s].locks[k] = lock;
      } else {
        return false;
      }
      return true;
    });
  }

  void LaneLine(Fields& f) {
    long long p, v, l, s;
    StepFields fields;
    if (!TrackIndex(f, p, v) || !f.Int(l) || !InRange(l, kLaneCount)) return;
    if (!f.Int(s) || !InRange(s, kStepCount) || !ReadStepFields(f, false, fields)) return;
    Step& step = p_.track[p][v].lanes[l][s];
    const Step read = MakeStep(fields, 0);
    step.on = read.on != 0 ? 1 : 0;
    step.note = 0;
    step.velocity = read.velocity;
    step.length = read.length;
    step.probability = read.probability;
    step.ratchet = read.ratchet;
    step.micro = read.micro;
  }

  void LaneLockLine(Fields& f) {
    long long p, v, l, s;
    std::string_view name, value;
    if (!TrackIndex(f, p, v) || !f.Int(l) || !InRange(l, kLaneCount)) return;
    if (!f.Int(s) || !InRange(s, kStepCount) || !SplitNameValue(f.Rest(), name, value)) return;
    AnyForm(name, [&](std::string_view form) {
      int lane, k;
      if (!Voice(static_cast<int>(v)).names.FindSub(form, &lane, &k)) return false;
      // A name of another lane's sub-track is ignored.
      if (lane == l) p_.track[p][v].lanes[l][s].locks[k] = LockValue(value);
      return true;
    });
  }

  // False when the line does not split (the caller keeps it).
  bool ModParam(Fields& f) {
    std::string_view name, value;
    if (!SplitNameValue(f.Rest(), name, value)) return false;
    const float x = StrToF(value);
    const int sections = ProjectModSectionCount();
    AnyForm(name, [&](std::string_view form) {
      bool found = false;
      for (int i = 0; i < sections; ++i) {
        const int count = ProjectModSectionParamCount(i);
        const ParamDesc* params = ProjectModSectionParams(i);
        for (int j = 0; j < count; ++j) {
          if (params[j].name == nullptr || form != params[j].name) continue;
          p_.mod_values[i][j] = Limit(x, 0.0f, 1.0f, params[j].default_value);
          found = true;
        }
      }
      return found;
    });
    return true;
  }

  static bool NamesModPlugin(std::string_view written) {
    return AnyForm(written, [](std::string_view form) { return form == ProjectModPluginId(); });
  }

  // What the lines of a voice need of its module, found once per module the
  // voice carries rather than once per line.
  struct VoiceCache {
    bool ready = false;
    bool missing = false;
    VoiceKnobNames names;
  };
  VoiceCache& Voice(int v) {
    VoiceCache& c = voices_[v];
    if (!c.ready) {
      c.missing = VoiceIsMissingPlugin(p_, v);
      c.names.Build(VoiceModuleIndex(p_, v));
      c.ready = true;
    }
    return c;
  }
  bool AnyVoiceMissing() {
    if (any_missing_ < 0) {
      any_missing_ = 0;
      for (int v = 0; v < kVoiceCount; ++v) {
        if (VoiceIsMissingPlugin(p_, v)) any_missing_ = 1;
      }
    }
    return any_missing_ != 0;
  }
  void ForgetVoices() {
    for (VoiceCache& c : voices_) c.ready = false;
    any_missing_ = -1;
  }

  ProjectState& p_;
  ProjectKeptLines& kept_;
  ModLineState mod_state_ = ModLineState::kNone;
  VoiceCache voices_[kVoiceCount];
  int any_missing_ = -1;  // unknown yet
};

bool HeaderAccepted(std::string_view first_line) {
  if (first_line.size() < 8) return false;
  const std::string_view magic = first_line.substr(0, 8);
  return magic == "FENTROLA" || magic == "MIREDUNE";
}

}  // namespace

bool ProjectTextComplete(const char* text) {
  if (text == nullptr) return false;
  const std::string_view all(text);
  // Only the last line that is not blank counts: an "end" earlier in the
  // text (an older file's name that broke its line) says nothing about
  // whether the file goes on to its real end.
  size_t end = all.size();
  while (end > 0 && IsSpace(all[end - 1])) --end;
  if (end == 0) return false;
  const size_t newline = all.rfind('\n', end - 1);
  const size_t start = newline == std::string_view::npos ? 0 : newline + 1;
  return all.substr(start, end - start) == "end";
}

bool ProjectNameFromStart(std::string_view start, bool whole, std::string& name) {
  size_t end = start.find('\n');
  if (!HeaderAccepted(start.substr(0, end))) return false;
  char field[sizeof(ProjectState::name)];
  CopyText(field, kDefaultProjectName);
  // Line by line as the reader goes; a last line the start cuts off is not
  // read, since its rest is not known.
  while (end != std::string_view::npos) {
    const size_t from = end + 1;
    end = start.find('\n', from);
    if (end == std::string_view::npos && !whole) break;
    std::string_view line = start.substr(from, end == std::string_view::npos ? end : end - from);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Fields f(line);
    std::string_view key;
    if (f.Word(key) && key == "name") SetName(field, f.Rest());
  }
  name = field;
  return true;
}

bool ReadProjectText(const char* text, ProjectState& project) {
  if (text == nullptr) return false;
  const std::string_view all(text);
  size_t end = all.find('\n');
  if (!HeaderAccepted(all.substr(0, end))) return false;

  ResetProjectData(project);
  Reader reader(project);
  while (end != std::string_view::npos) {
    const size_t start = end + 1;
    end = all.find('\n', start);
    std::string_view line = all.substr(start, end == std::string_view::npos ? end : end - start);
    // Line ends of other systems: carriage returns before the line feed.
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    reader.Line(line);
  }
  reader.ConvertOlderRouteSources();
  return true;
}

}  // namespace fent
