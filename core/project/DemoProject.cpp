/*
 * Builds the built-in demo into a freshly reset ProjectState through name-based helpers. The
 * helpers look up each knob through FindParam, and through the module's descriptor where needed,
 * for the module on that voice; a missing name leaves the value alone. The build order matters:
 * pattern 0, with its locks and drum lanes, is finished before it is copied into pattern 1. Only
 * then are the two sample voices added to pattern 1.
 */
#include "core/project/DemoProject.h"

#include <cstring>
#include <initializer_list>

#include "core/registry/EngineRegistry.h"
#include "core/project/MarblesParams.h"
#include "core/fx/FxRegistry.h"

namespace fent {
namespace {

// Sets list knob knob to option index of its n options.
void SetParamIndex(ProjectState& p, int voice, const char* knob, int index) {
  // Returns without writing when the module has no knob of that name.
  const int i = FindParam(p, voice, knob);
  if (i < 0) return;
  const int n = EngineParamDesc(VoiceModuleIndex(p, voice), i).option_count;
  // The value is index / (n - 1); for example, index 3 of 5 options gives 0.75. With fewer than
  // two options it gives 0. The index itself is not range-checked.
  p.voice[voice].values[i] = n < 2 ? 0.0f : static_cast<float>(index) / static_cast<float>(n - 1);
}

void SetRoute(ProjectState& p, int voice, int r, int source, int sync, const char* knob, float rate,
              float depth) {
  // r picks one of the voice's LFO route slots.
  LfoRoute& route = p.voice[voice].lfo[r];
  route.source = static_cast<uint8_t>(source);
  // A negative sync or rate keeps the value from the reset, so a caller can change only the
  // source, depth and destination.
  if (sync >= 0) route.sync = static_cast<uint8_t>(sync);
  if (rate >= 0.0f) route.rate = rate;
  route.depth = depth;
  // A null knob makes the route drive pitch. Otherwise the route stores whatever index FindParam
  // returns for the name.
  route.dest = knob != nullptr ? static_cast<int16_t>(FindParam(p, voice, knob)) : kRouteDestPitch;
}

void SetMix(ProjectState& p, int voice, float level, float pan, float s0, float s1, float s2) {
  MixerStrip& m = p.mixer[voice];
  // The level is always written. Pan and the three sends are written only when they are not
  // negative.
  m.level = level;
  if (pan >= 0.0f) m.pan = pan;
  if (s0 >= 0.0f) m.send[0] = s0;
  if (s1 >= 0.0f) m.send[1] = s1;
  if (s2 >= 0.0f) m.send[2] = s2;
}

struct DemoStep {
  int step, note, velocity, length;
};

void SetSteps(Track& t, std::initializer_list<DemoStep> steps) {
  for (const DemoStep& d : steps) {
    // Marks the step as on and sets its note, velocity and length; every other field of the step,
    // including its locks, keeps its reset value. d.step is not checked against the track length.
    Step& s = t.steps[d.step];
    s.on = 1;
    s.note = static_cast<uint8_t>(d.note);
    s.velocity = static_cast<uint8_t>(d.velocity);
    s.length = static_cast<uint8_t>(d.length);
  }
}

void SetLock(ProjectState& p, int voice, int step, const char* knob, uint16_t lock) {
  const int i = FindParam(p, voice, knob);
  // Writes only into pattern 0. The lock slot is the knob's index in the voice's knob block.
  if (i >= 0) p.track[0][voice].steps[step].locks[i] = lock;
}

void SetLane(Track& t, int lane, std::initializer_list<int> steps, int velocity) {
  for (int s : steps) {
    // Turns on the given steps of one drum lane, all at the same velocity.
    t.lanes[lane][s].on = 1;
    t.lanes[lane][s].velocity = static_cast<uint8_t>(velocity);
  }
}

// Knob of a table by name; nothing when the table has none.
void SetTableKnob(const ParamDesc* table, int count, float* values, const char* name, float value) {
  for (int i = 0; i < count; ++i) {
    // Entries with null names are skipped, and only the first match is written.
    if (table[i].name != nullptr && std::strcmp(table[i].name, name) == 0) {
      values[i] = value;
      return;
    }
  }
}

// Marks a song cell where that voice plays no pattern. It is written as -1 and appears as -1 in
// the saved song lines.
constexpr int kRest = -1;

}  // namespace

void SetParamByName(ProjectState& p, int voice, const char* knob, float value) {
  const int i = FindParam(p, voice, knob);
  if (i >= 0) p.voice[voice].values[i] = value;
}

void SetParamOption(ProjectState& p, int voice, const char* knob, const char* label) {
  const int i = FindParam(p, voice, knob);
  if (i < 0 || label == nullptr) return;
  const ParamDesc& desc = EngineParamDesc(VoiceModuleIndex(p, voice), i);
  if (desc.option_labels == nullptr || desc.option_count <= 0) return;
  const int n = desc.option_count;
  for (int k = 0; k < n; ++k) {
    if (desc.option_labels[k] != nullptr && std::strcmp(desc.option_labels[k], label) == 0) {
      // The loop does not stop at the first match, so a repeated label resolves to its last
      // option. With n = 3, label index 2 gives 1.0.
      p.voice[voice].values[i] = n == 1 ? 0.0f : static_cast<float>(k) * (1.0f / static_cast<float>(n - 1));
    }
  }
}

void BuildDemoProject(ProjectState& p) {
  // The reset must come first: the Set* helpers write only what they name, and the rest of the
  // demo relies on reset values.
  ResetProjectData(p);

  CopyText(p.name, "FIRST LIGHT");
  p.bpm = 112.0f;
  p.swing = 0.56f;

  // Knobs.
  SetParamOption(p, 0, "MODEL", "CLASSIC VCF");
  SetParamByName(p, 0, "HARMONICS", 0.35f);
  SetParamByName(p, 0, "TIMBRE", 0.45f);
  SetParamByName(p, 0, "MORPH", 0.6f);
  SetParamByName(p, 0, "LPG DECAY", 0.42f);
  SetParamByName(p, 0, "LPG COLOUR", 0.3f);
  SetParamByName(p, 0, "TIMBRE ENV", 0.75f);
  SetParamOption(p, 1, "SHAPE", "SAW SWARM");
  SetParamByName(p, 1, "TIMBRE", 0.4f);
  SetParamByName(p, 1, "COLOR", 0.6f);
  SetParamByName(p, 1, "DECAY", 0.35f);
  SetParamByName(p, 1, "SUSTAIN", 0.0f);
  SetParamByName(p, 1, "RELEASE", 0.35f);
  SetParamOption(p, 2, "RESONATOR", "SYMPATHETIC");
  SetParamByName(p, 2, "STRUCTURE", 0.35f);
  SetParamByName(p, 2, "BRIGHTNESS", 0.6f);
  SetParamByName(p, 2, "DAMPING", 0.6f);
  SetParamOption(p, 3, "RESONATOR", "MODAL");
  SetParamByName(p, 3, "BOW", 0.55f);
  SetParamByName(p, 3, "BLOW", 0.2f);
  SetParamByName(p, 3, "STRIKE", 0.15f);
  SetParamByName(p, 3, "GEOMETRY", 0.45f);
  SetParamByName(p, 3, "SPACE", 0.6f);
  SetParamByName(p, 3, "DAMPING", 0.6f);
  SetParamByName(p, 4, "DECAY", 0.3f);
  SetParamByName(p, 4, "SUSTAIN", 0.0f);
  SetParamOption(p, 5, "MOD SOURCE", "VOICE 1");
  SetParamByName(p, 7, "PARTIAL PLUCK", 0.6f);
  SetParamByName(p, 8, "WINDOW WIDTH", 0.24f);
  SetParamIndex(p, 8, "BIT DEPTH", 3);
  SetParamIndex(p, 8, "SAMPLE RATE", 2);
  SetParamByName(p, 9, "WINDOW START", 0.15f);
  SetParamByName(p, 9, "WINDOW WIDTH", 0.4f);
  SetParamByName(p, 9, "EDGE FADE", 0.4f);
  SetParamByName(p, 9, "TONE", 0.7f);

  // Routes (sync -1 and rate -1 keep the reset values).
  SetRoute(p, 0, 0, 1, 1, "MORPH", 0.5f, 0.35f);
  SetRoute(p, 2, 0, 0, 0, "POSITION", 0.25f, 0.4f);
  SetRoute(p, 2, 1, 7, -1, "BRIGHTNESS", -1.0f, 0.5f);
  SetRoute(p, 3, 0, 6, 0, "GEOMETRY", 0.2f, 0.25f);
  SetRoute(p, 4, 0, 8, -1, nullptr, -1.0f, 1.0f);
  SetRoute(p, 5, 0, 1, 0, "ALGORITHM", 0.15f, 0.3f);
  SetRoute(p, 5, 1, 21, -1, "TIMBRE", -1.0f, 0.3f);

  // Mixer (-1 keeps the reset value).
  SetMix(p, 0, 0.72f, -1, -1, -1, 0.05f);
  SetMix(p, 1, 0.55f, 0.35f, -1, 0.45f, 0.2f);
  SetMix(p, 2, 0.6f, 0.65f, 0.35f, -1, 0.3f);
  SetMix(p, 3, 0.5f, -1, -1, -1, 0.35f);
  SetMix(p, 4, 0.4f, 0.25f, -1, 0.3f, -1);
  SetMix(p, 5, 0.45f, 0.6f, -1, 0.2f, -1);
  SetMix(p, 6, 0.8f, -1, -1, -1, 0.08f);
  SetMix(p, 7, 0.4f, 0.75f, 0.2f, -1, -1);
  SetMix(p, 8, 0.5f, 0.35f, -1, 0.3f, 0.25f);
  SetMix(p, 9, 0.45f, 0.65f, 0.25f, -1, 0.2f);

  // Pattern 0.
  Track* pattern0 = p.track[0];
  // Each entry is {step, note, velocity, length}.
  SetSteps(pattern0[0], {{0, 36, 120, 2}, {3, 36, 90, 2}, {6, 48, 90, 2},
                                           {8, 39, 120, 2}, {11, 36, 90, 2}, {13, 43, 90, 2},
                                           {15, 41, 90, 2}});
  SetSteps(pattern0[1], {{4, 67, 90, 2}, {10, 70, 80, 2}, {14, 72, 70, 2}});
  SetSteps(pattern0[2], {{2, 60, 100, 3}, {7, 63, 80, 3}, {11, 67, 90, 3}});
  SetSteps(pattern0[3], {{0, 48, 90, 60}});
  SetSteps(pattern0[4], {{7, 55, 70, 2}, {15, 58, 60, 2}});
  SetSteps(pattern0[5], {{0, 60, 90, 14}, {8, 63, 80, 14}});
  SetSteps(pattern0[7], {{8, 55, 80, 6}});
  SetLock(p, 0, 6, "TIMBRE", 55703);
  SetLock(p, 0, 13, "MORPH", 9830);

  // The kit voice uses per-lane drum steps instead of the note steps.
  Track& kit = pattern0[6];
  SetLane(kit, 0, {0, 4, 8, 12}, 110);
  SetLane(kit, 1, {4, 12}, 110);
  SetLane(kit, 2, {1, 3, 5, 7, 9, 11, 13, 15}, 110);
  SetLane(kit, 3, {14}, 80);
  int hat_lane, hat_decay;
  // The lock is set only when the kit voice's module has a sub-knob named "HAT DECAY".
  // FindSubParam supplies both the lane and the knob slot.
  if (FindSubParam(p, 6, "HAT DECAY", &hat_lane, &hat_decay)) {
    kit.lanes[hat_lane][15].locks[hat_decay] = 62257;
  }

  // Samples and picture, made by the set-up in samples/ and images/.
  CopyText(p.track_sample[8], "glass_bell.wav");
  CopyText(p.track_sample[9], "chord_pad.wav");
  CopyText(p.image_file, "horizon.png");

  // Pattern 1: pattern 0 plus the two sample voices.
  for (int v = 0; v < kVoiceCount; ++v) p.track[1][v] = p.track[0][v];
  SetSteps(p.track[1][8], {{0, 72, 90, 2}, {2, 75, 90, 2}, {4, 79, 90, 2},
                                             {7, 77, 90, 2}, {10, 75, 90, 2}, {12, 74, 90, 2},
                                             {14, 70, 90, 2}});
  SetSteps(p.track[1][9], {{0, 60, 80, 32}, {8, 58, 70, 32}});

  // Every voice in C minor.
  for (VoiceScale& sc : p.scale) {
    sc.root = 0;
    sc.scale = 2;
  }

  // Song: five rows.
  const struct {
    // repeats is how many times the row plays. patterns gives each voice's pattern, or kRest.
    int repeats;
    int patterns[kVoiceCount];
  } rows[5] = {
      {2, {kRest, kRest, kRest, kRest, kRest, kRest, 0, 0, kRest, kRest}},
      {2, {0, kRest, kRest, kRest, 0, kRest, 0, 0, kRest, kRest}},
      {4, {0, 0, 0, 0, 0, 0, 0, 0, kRest, kRest}},
      {2, {kRest, kRest, 0, 0, kRest, 0, kRest, 0, kRest, 1}},
      {4, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
  };
  p.song_length = 5;
  for (int r = 0; r < 5; ++r) {
    p.song[r].repeats = static_cast<uint8_t>(rows[r].repeats);
    // The values are narrowed to int8_t, so kRest is stored as -1.
    for (int v = 0; v < kVoiceCount; ++v) p.song[r].pattern[v] = static_cast<int8_t>(rows[r].patterns[v]);
  }

  // Marbles page.
  const ParamDesc* marbles = MarblesParams();
  // Names that the Marbles table lacks are skipped without error.
  SetTableKnob(marbles, kMarblesParamCount, p.marbles, "DEJA VU", 0.35f);
  SetTableKnob(marbles, kMarblesParamCount, p.marbles, "X DEJA VU", 1.0f);
  SetTableKnob(marbles, kMarblesParamCount, p.marbles, "X STEPS", 0.75f);
  SetTableKnob(marbles, kMarblesParamCount, p.marbles, "X RANGE", 0.0f);
  SetTableKnob(marbles, kMarblesParamCount, p.marbles, "SCALE", 0.2f);

  // Effect slot 0 (clouds).
  const int clouds = FxIndexOfSlot(p.fx, 0);
  const FxDescriptor& row = FxRegistry()[static_cast<size_t>(clouds)];
  SetTableKnob(row.params, row.param_count, p.fx[0].params, "SIZE", 0.55f);
  SetTableKnob(row.params, row.param_count, p.fx[0].params, "DENSITY", 0.62f);
  SetTableKnob(row.params, row.param_count, p.fx[0].params, "TEXTURE", 0.6f);
}

}  // namespace fent
