// The takes that pin a module's or an effect's sound: which options, knob
// settings and notes are played, and how each take is played, so the tool
// that writes the expected fingerprints and the test that checks them play
// exactly the same thing.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/fx/FxDescriptor.h"
#include "core/module/Engine.h"
#include "tests/support/ModuleHarness.h"
#include "tests/support/SoundFingerprint.h"

namespace fent::harness {

// A module take: 0.8 s, the note held for the first 0.4 s.
constexpr int kFingerprintTakeFrames = 38400;
constexpr int kFingerprintHeldFrames = 19200;
constexpr float kFingerprintVelocity = 0.8f;
// An effect take: 0.4 s of a fixed input, then its tail (long enough for a
// delay of a bar at 120 BPM to come back).
constexpr int kEffectTakeFrames = 120000;
constexpr int kEffectInputFrames = 19200;

struct FingerprintCase {
  std::string name;                          // "SHAPE=CSAW low n60"
  std::vector<std::pair<int, float>> knobs;  // overrides of the defaults
  int note = 60;
  int subtrack = -1;             // kits: the sub-track struck instead of a note
  float subtrack_setting = -1.0f;  // kits: every sub-track knob at this value; <0 defaults
};

// A module's own telling setting beyond the generic ones: a label and the
// knobs it moves from their defaults.
struct TellingSetting {
  std::string label;
  std::vector<std::pair<int, float>> knobs;
};

// A module's cases. Every option of its first list knob at the default
// knobs and with the other knobs low (0.15) and high (0.85); every option of
// any further list knob at the defaults; a module without a list knob at the
// three settings. Each at notes 36, 60 and 84. Tuning knobs keep their
// defaults so the pitch stays the note's. A kit plays each sub-track at its
// defaults and with its knobs low and high instead. Each telling setting
// adds its own takes at the three notes.
std::vector<FingerprintCase> ModuleFingerprintCases(Engine& probe,
                                                    const std::vector<TellingSetting>& telling = {});

// Plays one case on a fresh thread with a module made by make. A module
// that asks for another voice's sound hears a fixed one: a 110 Hz saw
// swelling and fading, handed over a rack block at a time as the rack does.
Recording PlayFingerprintCase(const std::function<Engine*()>& make, const FingerprintCase& c);
SoundFingerprint FingerprintOfCase(const std::function<Engine*()>& make, const FingerprintCase& c);

// An effect's cases: every option of its first list knob, each at the
// default knobs and with every other knob at 0 and at 1 (without a list
// knob, just the three settings).
std::vector<FingerprintCase> EffectFingerprintCases(const FxDescriptor& fx);
// The wet output of the effect fed the fixed input (a decaying 220 Hz saw on
// the left, a decaying noise burst on the right). Its pitch is read against
// that saw's note, 57.
Recording PlayEffectCase(const FxDescriptor& fx, const FingerprintCase& c);
SoundFingerprint FingerprintOfEffectCase(const FxDescriptor& fx, const FingerprintCase& c);

}  // namespace fent::harness
