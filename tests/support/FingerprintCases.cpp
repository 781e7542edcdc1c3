/*
 * Builds the fixed sets of fingerprint cases for modules and effects and plays each case the same
 * way wherever it is called. ModuleFingerprintCases and EffectFingerprintCases build their lists
 * through AddCases, which uses Overrides to turn a list option and a setting into knob overrides.
 * PlayFingerprintCase and PlayEffectCase pass a callback to RenderBlocks; the callback creates and
 * sets up the module or effect on block 0, then renders one block per call. The FingerprintOf
 * functions reduce those recordings to fingerprints.
 */
#include "tests/support/FingerprintCases.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace fent::harness {
namespace {

// Every ordinary module case is played once at each of these notes.
constexpr int kNotes[3] = {36, 60, 84};
constexpr float kModuleLow = 0.15f;
constexpr float kModuleHigh = 0.85f;
constexpr int kEffectBlock = 48;
constexpr float kEffectTempo = 120.0f;
constexpr int kEffectNote = 57;  // the input saw's 220 Hz
// The rack hands a voice's input over once per block of this many frames.
constexpr int kRackBlockFrames = 192;

struct Setting {
  const char* name;
  float value;  // <0: the defaults
};
// A negative value means the defaults, so for the "default" setting Overrides returns only the
// list knob's override.
constexpr Setting kModuleSettings[3] = {{"default", -1.0f}, {"low", kModuleLow}, {"high", kModuleHigh}};
constexpr Setting kEffectSettings[3] = {{"default", -1.0f}, {"min", 0.0f}, {"max", 1.0f}};

// A list knob with fewer than two options is not swept; it counts as an ordinary knob and takes
// the setting's value.
bool IsList(const ParamDesc& p) { return p.kind == kParamList && p.option_count >= 2; }
bool IsTuning(const ParamDesc& p) { return p.kind == kParamSemitones || p.kind == kParamCents; }

std::string OptionLabel(const ParamDesc& p, int option) {
  // Without a label table, or with a null entry, the option number is used instead, so option 2 is
  // labelled "2".
  if (p.option_labels != nullptr && p.option_labels[option] != nullptr) return p.option_labels[option];
  return std::to_string(option);
}

// The overrides that put every knob but the list knobs and the tuning knobs
// at value, and list knob `list` on `option`.
std::vector<std::pair<int, float>> Overrides(const ParamDesc* params, int count, int list,
                                             int option, float value) {
  std::vector<std::pair<int, float>> knobs;
  if (list >= 0) knobs.push_back({list, OptionValue(option, params[list].option_count)});
  // At the defaults only the list override is returned.
  if (value < 0.0f) return knobs;
  for (int i = 0; i < count; ++i) {
    // Tuning knobs are skipped so the pitch stays the note's. List knobs are skipped so the swept
    // list knob keeps its option and the others keep their defaults.
    if (IsList(params[i]) || IsTuning(params[i])) continue;
    knobs.push_back({i, value});
  }
  return knobs;
}

// Adds the cases of a parameter table: each option of the first list knob at
// every setting, each option of the others at the defaults, each at notes
// (a single note of -1 for effects).
void AddCases(std::vector<FingerprintCase>& cases, const ParamDesc* params, int count,
              const Setting (&settings)[3], const std::vector<int>& notes) {
  std::vector<int> lists;
  for (int i = 0; i < count; ++i) {
    if (IsList(params[i])) lists.push_back(i);
  }
  auto add = [&](int list, int option, const Setting& setting) {
    // For example, short name "SHAPE" and option label "CSAW" give "SHAPE=CSAW ", and the case is
    // then named "SHAPE=CSAW low n60".
    std::string label = list >= 0 ? std::string(params[list].short_name != nullptr
                                                    ? params[list].short_name
                                                    : params[list].name) +
                                        "=" + OptionLabel(params[list], option) + " "
                                  : std::string();
    for (int note : notes) {
      FingerprintCase c;
      // Effects pass the single note -1, so their case names get no note suffix.
      c.name = label + setting.name + (note >= 0 ? " n" + std::to_string(note) : "");
      c.knobs = Overrides(params, count, list, option, setting.value);
      c.note = note;
      cases.push_back(std::move(c));
    }
  };
  if (lists.empty()) {
    // Without a list knob there are three cases per note, each with list -1.
    for (const Setting& s : settings) add(-1, 0, s);
    return;
  }
  for (size_t l = 0; l < lists.size(); ++l) {
    const int list = lists[l];
    for (int option = 0; option < params[list].option_count; ++option) {
      // For a first list of 3 options, a second of 2 and three notes, this gives 3*3*3 + 2*1*3 =
      // 33 cases.
      if (l == 0) {
        for (const Setting& s : settings) add(list, option, s);
      } else {
        add(list, option, settings[0]);
      }
    }
  }
}

// The effects' fixed input: a decaying saw at 220 Hz on the left, a
// decaying burst of the harness's own noise on the right, then silence.
void EffectInput(std::vector<float>& left, std::vector<float>& right) {
  left.assign(kEffectTakeFrames, 0.0f);
  right.assign(kEffectTakeFrames, 0.0f);
  // The fixed seed makes the noise the same on every run, so the tool and the test feed identical
  // input.
  uint32_t noise = 22222u;
  // Frames from kEffectInputFrames onward stay zero, so the rest of the take records only the
  // effect's tail.
  for (int i = 0; i < kEffectInputFrames; ++i) {
    const double t = static_cast<double>(i) / kRackRate;
    const double envelope = 0.5 * std::exp(-t / 0.15);
    const double phase = std::fmod(220.0 * t, 1.0);
    left[i] = static_cast<float>(envelope * (2.0 * phase - 1.0));
    // A linear congruential step whose arithmetic wraps modulo 2^32.
    noise = noise * 1664525u + 1013904223u;
    // The top 24 of the 32 bits are scaled into [-1, 1).
    const double white = static_cast<double>(noise >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
    right[i] = static_cast<float>(envelope * std::exp(-t / 0.05) * white);
  }
}

// What a module that listens to another voice hears: a 110 Hz saw that
// swells over the first tenth of a second and fades after the held note.
std::vector<float> VoiceInput() {
  // One rack block longer than the take: 38400 + 192 = 38592 frames.
  std::vector<float> x(kFingerprintTakeFrames + kRackBlockFrames, 0.0f);
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRackRate;
    // Rises linearly to full level over 0.1 s, holds until 0.4 s, then decays with a 30 ms time
    // constant.
    const double swell = std::min(1.0, t / 0.1) * (t < 0.4 ? 1.0 : std::exp(-(t - 0.4) / 0.03));
    x[i] = static_cast<float>(0.4 * swell * (2.0 * std::fmod(110.0 * t, 1.0) - 1.0));
  }
  return x;
}

}  // namespace

std::vector<FingerprintCase> ModuleFingerprintCases(Engine& probe,
                                                    const std::vector<TellingSetting>& telling) {
  std::vector<FingerprintCase> cases;
  const int subtracks = probe.SubtrackCount();
  // A kit's cases strike sub-tracks in place of notes and skip the generic and telling cases.
  if (subtracks > 0) {
    // Capped at kMaxSubtracks so that PlayFingerprintCase's subtrack_knobs table has room for
    // every case.
    for (int s = 0; s < subtracks && s < kMaxSubtracks; ++s) {
      for (const Setting& setting : kModuleSettings) {
        FingerprintCase c;
        c.name = std::string(probe.SubtrackName(s)) + " " + setting.name;
        c.subtrack = s;
        c.subtrack_setting = setting.value;
        cases.push_back(std::move(c));
      }
    }
    return cases;
  }
  // The telling settings' cases come after the generic ones.
  AddCases(cases, probe.Params(), probe.ParamCount(), kModuleSettings,
           std::vector<int>(std::begin(kNotes), std::end(kNotes)));
  for (const TellingSetting& t : telling) {
    for (int note : kNotes) {
      FingerprintCase c;
      c.name = t.label + " n" + std::to_string(note);
      c.knobs = t.knobs;
      c.note = note;
      cases.push_back(std::move(c));
    }
  }
  return cases;
}

Recording PlayFingerprintCase(const std::function<Engine*()>& make, const FingerprintCase& c) {
  std::unique_ptr<Engine> engine;
  std::vector<float> knobs;
  std::vector<float> subtrack_knobs(kMaxSubtracks * kMaxSubtrackParams, 0.0f);
  const std::vector<float> input = VoiceInput();
  constexpr int kBlock = kControlFrames;
  return RenderBlocks(
      [&](int block, float* left, float* right, int frames) {
        if (block == 0) {
          engine.reset(make());
          // If make returns null, this and every later block return without rendering.
          if (!engine) return;
          engine->Init();
          knobs = DefaultKnobs(*engine);
          for (const auto& [index, value] : c.knobs) {
            // Indices outside the module's knob table are ignored.
            if (index >= 0 && static_cast<size_t>(index) < knobs.size()) knobs[index] = value;
          }
          if (c.subtrack >= 0) {
            for (int s = 0; s < engine->SubtrackCount() && s < kMaxSubtracks; ++s) {
              const ParamDesc* params = engine->SubtrackParams(s);
              const int count = std::min(engine->SubtrackParamCount(s), kMaxSubtrackParams);
              for (int k = 0; k < count && params != nullptr; ++k) {
                // Each sub-track's list and tuning knobs keep their defaults, and so does every
                // knob when the setting is negative.
                const bool keep = c.subtrack_setting < 0.0f || IsList(params[k]) || IsTuning(params[k]);
                subtrack_knobs[s * kMaxSubtrackParams + k] =
                    keep ? params[k].default_value : c.subtrack_setting;
              }
            }
            // Values are set for every sub-track, though only c.subtrack is struck.
            engine->SetSubtrackValues(subtrack_knobs.data());
            engine->TriggerSubtrack(c.subtrack, kFingerprintVelocity);
          } else {
            engine->NoteOn(c.note, kFingerprintVelocity);
          }
        }
        if (!engine) return;
        // The note is released at block kFingerprintHeldFrames / kBlock. Kits get no release.
        if (c.subtrack < 0 && block == kFingerprintHeldFrames / kBlock) engine->NoteOff();
        const size_t at = static_cast<size_t>(block) * kBlock;
        int voice = -1;
        // Input is handed over only at multiples of 192 frames, one rack block at a time, as the
        // rack does.
        if (at % kRackBlockFrames == 0 && engine->WantsVoiceInput(knobs.data(), &voice)) {
          engine->SetVoiceInput(input.data() + at, input.data() + at, kRackBlockFrames);
        }
        engine->Render(knobs.data(), left, right, frames, static_cast<float>(c.note));
      },
      kFingerprintTakeFrames / kBlock, kBlock);
}

SoundFingerprint FingerprintOfCase(const std::function<Engine*()>& make, const FingerprintCase& c) {
  // Kits give -1 instead of a note, so no pitch reference is used for them.
  return Fingerprint(PlayFingerprintCase(make, c), kFingerprintHeldFrames,
                     c.subtrack >= 0 ? -1 : c.note);
}

std::vector<FingerprintCase> EffectFingerprintCases(const FxDescriptor& fx) {
  std::vector<FingerprintCase> cases;
  AddCases(cases, fx.params, fx.param_count, kEffectSettings, {-1});
  return cases;
}

Recording PlayEffectCase(const FxDescriptor& fx, const FingerprintCase& c) {
  std::vector<float> in_left, in_right;
  EffectInput(in_left, in_right);
  std::unique_ptr<Effect> effect;
  float params[Effect::kMaxParams] = {};
  return RenderBlocks(
      [&](int block, float* left, float* right, int frames) {
        if (block == 0) {
          // A null factory leaves the effect empty, and every block then returns without
          // processing.
          effect.reset(fx.factory != nullptr ? fx.factory() : nullptr);
          if (!effect) return;
          effect->Init();
          for (int i = 0; i < fx.param_count && i < Effect::kMaxParams; ++i) {
            params[i] = fx.params[i].default_value;
          }
          for (const auto& [index, value] : c.knobs) {
            // Overrides are bounded by kMaxParams rather than param_count.
            if (index >= 0 && index < Effect::kMaxParams) params[index] = value;
          }
        }
        if (!effect) return;
        // The position advances by 48 frames per block; 120000 / 48 = 2500 blocks, so the last
        // read ends exactly at the end of the input.
        const size_t at = static_cast<size_t>(block) * kEffectBlock;
        // A fixed tempo of 120 BPM makes tempo-synced times the same in every run.
        effect->Process(params, in_left.data() + at, in_right.data() + at, left, right, frames,
                        kEffectTempo);
      },
      kEffectTakeFrames / kEffectBlock, kEffectBlock);
}

SoundFingerprint FingerprintOfEffectCase(const FxDescriptor& fx, const FingerprintCase& c) {
  return Fingerprint(PlayEffectCase(fx, c), kEffectInputFrames, kEffectNote);
}

}  // namespace fent::harness
