// Small silent modules with knob and kit tables of known names, for tests of
// the project model, files and demo. RegisterProjectTestModules adds them to
// the module registry once (ids "tsynth", "twide", "tkit").
#pragma once

#include "core/module/Engine.h"
#include "core/registry/EngineRegistry.h"

namespace fent {

// 5 knobs: MODEL (list: SAW, SQUARE, CLASSIC VCF), HARMONICS, TIMBRE, MORPH,
// WAVE|FOLD (a name holding a bar); uses the amp envelope.
Engine* CreateTestSynth();
// 18 knobs K00..K17 with defaults i/17.
Engine* CreateTestWide();
// A kit: 1 knob LEVEL; 4 sub-tracks BD (BD TONE, BD DECAY), SD (SD TONE,
// SD SNAPPY), HH (HAT TONE, HAT DECAY), CLAP (CLAP DECAY).
Engine* CreateTestKit();

inline void RegisterProjectTestModules() {
  if (FindEngine("tsynth") < 0) RegisterEngine("tsynth", "TEST", CreateTestSynth, false, kBuiltinAbi);
  if (FindEngine("twide") < 0) RegisterEngine("twide", "TEST", CreateTestWide, false, kBuiltinAbi);
  if (FindEngine("tkit") < 0) RegisterEngine("tkit", "TEST", CreateTestKit, false, kBuiltinAbi);
}

}  // namespace fent
