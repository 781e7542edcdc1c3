// The screenshot run's script: 77 scenes, each a page, a voice and a kind of
// set-up (overlays, module or effect swaps, demonstration data for plug-in
// modules) made through the ordinary App operations. The program entry steps
// through them and captures each one (app/ScreenshotDriver).
//
// Main thread only.
#pragma once

#include <cstdint>

namespace fent {

class App;

struct ShotScene {
  int page;
  int voice;
  int kind;
  const char* name;  // file name without ".bmp"
};

constexpr int kShotSceneCount = 77;
const ShotScene* ShotSceneTable();

// At the start of a screenshot run: the transport plays, and the modulation
// plug-in's values (when one is loaded) start at their defaults.
void ArmShots(App& app);

// Sets up one scene.
void ApplyShotScene(App& app, int page, int voice, int kind);

// Registry indexes the scenes swap in (-1 when missing).
int ShotModuleRings();
int ShotEffectShift();
int ShotModuleBrelvane();

// Demonstration set-ups of plug-in modules and the modulation plug-in; each
// does nothing when its plug-in is not installed.
void ShotScenePokkamirrel(App& app, int voice, int kind);
void ShotSceneFernoblast(App& app, int voice, int kind);
void ShotSceneMorvell(App& app, int voice, int kind);
void ShotSceneUlmotic(App& app, int voice, int kind);

// Sets every parameter of the modulation plug-in's section named name to
// value (for a list parameter, option trunc(value)) and tells the plug-in.
// Returns the section's parameter count (0 without a plug-in).
int SetModPluginParamByName(App& app, int section, const char* name, bool list, float value);
// The knob value of option trunc(option) of a list of option_count choices,
// held to 0..1 (0 for a list of fewer than two choices).
float ShotListValue(float option, int option_count);

}  // namespace fent
