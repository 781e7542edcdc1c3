// Small silent modules of known shapes for the page and assignment tests:
// plain modules with named knobs, an 18-knob module, kits with and without
// knobs of their own, a 14-lane kit, multi-voice modules and a restyled one.
// Each is registered once per test program under an id starting "pg_".
// Used by the tests only.
#pragma once

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "core/module/Engine.h"
#include "core/registry/EngineRegistry.h"

namespace fent::pagetest {

// One knob as a test spec. BuildTable keeps pointers into name, short_name and options rather than
// copies, so a spec must stay put and unchanged once a table is built from it.
struct KnobSpec {
  const char* name;
  const char* short_name;
  uint8_t kind = kParamPercent;
  float default_value = 0.5f;
  std::vector<const char*> options = {};
};

// Everything a ShapeModule reports is read from here through a pointer on every call, so a shape
// must outlive each module and registry entry made from it; AllShapes keeps every shape in an
// object that is never freed.
struct ModuleShape {
  const char* id = "";
  const char* name = "";
  uint32_t colour = 0x4FC3F7;
  std::vector<KnobSpec> knobs;
  std::vector<std::pair<const char*, const char*>> lanes;  // name, short name
  std::vector<KnobSpec> lane_knobs;                         // the same for every lane
  int span = 1;
  bool amp_envelope = false;
  // All colours zero and knob style 0 resolve to the page's unstyled standard knob.
  PageStyle style = {{0, 0, 0, 0, 0}, 0, 2};
  const char* subtitle = "TEST MODULE";
  const char* description = "A SILENT MODULE\nFOR PAGE TESTS";

  // Built from the knob lists on first use; stable for the program's life.
  std::vector<ParamDesc> knob_table;
  std::vector<ParamDesc> lane_table;
};

// One ParamDesc per spec, in order; option_count is the option list's size, and the options
// pointer is null for an empty list, so only list knobs carry one.
inline std::vector<ParamDesc> BuildTable(const std::vector<KnobSpec>& knobs_in) {
  std::vector<ParamDesc> table;
  for (const KnobSpec& k : knobs_in) {
    table.push_back(ParamDesc{k.name, k.short_name, k.kind, k.default_value,
                              static_cast<int32_t>(k.options.size()),
                              k.options.empty() ? nullptr : k.options.data()});
  }
  return table;
}

// A module whose metadata is all read from its shape: it keeps no sound state, renders silence and
// reads knob values only in DisplayText.
class ShapeModule : public Engine {
 public:
  explicit ShapeModule(ModuleShape* shape) : s_(shape) {}
  const char* Name() override { return s_->name; }
  const char* Subtitle() override { return s_->subtitle; }
  const char* Description() override { return s_->description; }
  EngineIdentity Identity() override { return {s_->colour, s_->id}; }
  const char* Help() override { return nullptr; }
  int ParamCount() override { return static_cast<int>(s_->knob_table.size()); }
  const ParamDesc* Params() override { return s_->knob_table.empty() ? nullptr : s_->knob_table.data(); }
  // Records that Init ran, so a test can see that a module was initialised after its factory made
  // it.
  void Init() override { initialised = true; }
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float*, float* left, float* right, int frames, float) override {
    for (int i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
  }
  bool UsesAmpEnvelope() override { return s_->amp_envelope; }
  int SubtrackCount() override { return static_cast<int>(s_->lanes.size()); }
  const char* SubtrackName(int i) override { return Lane(i).first; }
  const char* SubtrackShortName(int i) override { return Lane(i).second; }
  // Every lane shares one table, so the lane index is ignored.
  int SubtrackParamCount(int) override { return static_cast<int>(s_->lane_table.size()); }
  const ParamDesc* SubtrackParams(int) override {
    return s_->lane_table.empty() ? nullptr : s_->lane_table.data();
  }
  fent::PageStyle PageStyle() override { return s_->style; }
  int VoiceSpan() override { return s_->span; }
  // The first knob's short name and its value as a rounded percent, e.g. MODEL at 0.3 gives 0.3 ×
  // 100 + 0.5 = 30.5, cast to 30, so "MODEL 30"; a shape with no knobs shows its name.
  std::string DisplayText(const float* params) override {
    if (s_->knob_table.empty()) return s_->name;
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", s_->knob_table[0].short_name,
                  static_cast<int>(params[0] * 100.0f + 0.5f));
    return text;
  }
  bool initialised = false;

 private:
  // Out-of-range lanes give empty names instead of reading past the list.
  std::pair<const char*, const char*> Lane(int i) {
    if (i < 0 || i >= static_cast<int>(s_->lanes.size())) return {"", ""};
    return s_->lanes[i];
  }
  ModuleShape* s_;
};

// Names are the prefix plus a two-digit index, W00 to W17 for 18, kept in a static deque whose
// earlier elements stay in place as it grows, so their c_str pointers stay valid. Index i % 3 == 1
// is bipolar, others percent; the default runs i / 17.
inline std::vector<KnobSpec> NumberedKnobs(const char* prefix, int count) {
  static std::deque<std::string> names;
  std::vector<KnobSpec> knobs;
  for (int i = 0; i < count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%02d", prefix, i);
    names.emplace_back(text);
    knobs.push_back(KnobSpec{names.back().c_str(), names.back().c_str(),
                             static_cast<uint8_t>(i % 3 == 1 ? kParamBipolar : kParamPercent),
                             static_cast<float>(i) / 17.0f});
  }
  return knobs;
}

// Leaves knob_table and lane_table empty; AllShapes builds them once every field is set.
inline ModuleShape MakeShape(const char* id, const char* name, uint32_t colour,
                             std::vector<KnobSpec> knobs,
                             std::vector<std::pair<const char*, const char*>> lanes = {},
                             std::vector<KnobSpec> lane_knobs = {}) {
  ModuleShape shape;
  shape.id = id;
  shape.name = name;
  shape.colour = colour;
  shape.knobs = std::move(knobs);
  shape.lanes = std::move(lanes);
  shape.lane_knobs = std::move(lane_knobs);
  return shape;
}

// The shapes, by name.
struct Shapes {
  ModuleShape synth, alt, wide, kit, kit0, kit14, duo, trio, styled;
};

// Built on the first call, under the language's once-only static initialisation, and never
// deleted, so the shapes and the pointers into them last through program exit.
inline Shapes& AllShapes() {
  static Shapes* shapes = [] {
    auto* s = new Shapes;
    const std::vector<const char*> models = {"VIRTUAL", "WAVESHAPE", "FM", "GRAIN",
                                             "ADDITIVE", "TABLE", "CHORD", "SPEECH"};
    s->synth = MakeShape("pg_synth", "TESTSYNTH", 0x4FC3F7,
                           {{"MODEL", "MODEL", kParamList, 0.0f, models},
                            {"HARMONICS", "HARM", kParamPercent, 0.5f},
                            {"TIMBRE", "TIMB", kParamPercent, 0.3f},
                            {"MORPH", "MORPH", kParamBipolar, 0.5f},
                            {"FINE", "FINE", kParamCents, 0.5f},
                            {"OCTAVE", "OCT", kParamSemitones, 0.5f}});
    s->synth.amp_envelope = true;
    s->alt = MakeShape("pg_alt", "TESTALT", 0xFF8A65,
                         {{"COLOR", "COLOR", kParamPercent, 0.1f},
                          {"DENSITY", "DENS", kParamPercent, 0.2f},
                          {"SPREAD", "SPRD", kParamPercent, 0.3f},
                          {"TIMBRE", "TIMB", kParamPercent, 0.4f}});
    s->wide = MakeShape("pg_wide", "TESTWIDE", 0x9CCC65, NumberedKnobs("W", 18));
    s->kit = MakeShape("pg_kit", "TESTKIT", 0xFFD54F,
                         {{"LEVEL", "LEVEL", kParamPercent, 0.8f}, {"CHARACTER", "CHAR", kParamPercent, 0.5f}},
                         {{"KICK", "BD"}, {"SNARE", "SD"}, {"HIHAT", "HH"}, {"CLAP", "CP"}},
                         {{"TUNE", "TUNE", kParamSemitones, 0.5f},
                          {"DECAY", "DECAY", kParamPercent, 0.4f},
                          {"LEVEL", "LVL", kParamPercent, 0.7f}});
    // No knobs of its own: Params returns null and DisplayText returns the name.
    s->kit0 = MakeShape("pg_kit0", "TESTKIT0", 0xBA68C8, {},
                          {{"TOM", "TM"}, {"RIM", "RM"}, {"COWBELL", "CB"}},
                          {{"PITCH", "PTCH", kParamPercent, 0.5f}, {"DECAY", "DEC", kParamPercent, 0.5f}});
    std::vector<std::pair<const char*, const char*>> lanes14;
    static const char* const kLaneNames[14] = {"L01", "L02", "L03", "L04", "L05", "L06", "L07",
                                               "L08", "L09", "L10", "L11", "L12", "L13", "L14"};
    for (const char* n : kLaneNames) lanes14.emplace_back(n, n);
    s->kit14 = MakeShape("pg_kit14", "TESTKIT14", 0x4DB6AC, {}, lanes14,
                           NumberedKnobs("P", 14));
    s->duo = MakeShape("pg_duo", "TESTDUO", 0xE57373, {{"TIMBRE", "TIMB", kParamPercent, 0.5f}});
    s->duo.span = 2;
    s->trio = MakeShape("pg_trio", "DRUMS", 0xF06292, {{"LEVEL", "LEVEL", kParamPercent, 0.5f}});
    s->trio.span = 3;
    s->styled = MakeShape("pg_styled", "TESTSTYLE", 0x81D4FA,
                            {{"SHAPE", "SHAPE", kParamPercent, 0.6f},
                             {"DEPTH", "DEPTH", kParamBipolar, 0.5f},
                             {"MODE", "MODE", kParamList, 0.0f, {"A", "B", "C"}}});
    // All five colours set, so ResolvePageStyle marks it styled; knob style 2 is the dot ring,
    // label font 1.
    s->styled.style = PageStyle{{0xFF1B2A3A, 0xFF22334A, 0xFFF0F4FF, 0xFF8899BB, 0xFF0E1624}, 2, 1};
    // Tables are built here, after every shape is in its final place in the heap object, so their
    // pointers refer to the shapes' own knob lists.
    for (ModuleShape* m : {&s->synth, &s->alt, &s->wide, &s->kit, &s->kit0, &s->kit14, &s->duo,
                           &s->trio, &s->styled}) {
      m->knob_table = BuildTable(m->knobs);
      m->lane_table = BuildTable(m->lane_knobs);
    }
    return s;
  }();
  return *shapes;
}

// Registry index of a shape (registered on first request).
inline int ShapeIndex(ModuleShape& shape) {
  // Serialises find-then-register, so two callers asking for the same id at once register it only
  // once.
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  // Keyed by id alone: after the first registration, any shape with that id gets the first one's
  // index and its modules.
  int index = FindEngine(shape.id);
  if (index < 0) {
    ModuleShape* s = &shape;
    // The factory captures the shape's address, so each module made later reads this shape.
    RegisterEngine(shape.id, "TEST", [s]() -> Engine* { return new ShapeModule(s); }, false,
                   kBuiltinAbi);
    index = FindEngine(shape.id);
  }
  return index;
}

}  // namespace fent::pagetest
