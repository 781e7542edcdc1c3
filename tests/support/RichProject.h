// A project that uses every kind of line the project files know: test modules
// with lists, a knob name holding a bar, a kit with lane locks, routes to
// knobs, kit knobs, pitch and amplitude, steps with every field moved, locks,
// swapped effects, file names, song rows. Header-only: the tests that include
// it link the rack core.
#pragma once

#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectState.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "tests/support/ProjectTestModules.h"

namespace fent {

inline void SetTestModule(ProjectState& p, int voice, const char* id) {
  CopyText(p.module_id[voice], id);
  ResetVoiceParams(FindEngine(id), p.voice[voice]);
}

inline void BuildRichProject(ProjectState& p) {
  RegisterProjectTestModules();
  ResetProjectData(p);
  CopyText(p.name, "NIGHT | DRIVE  ");
  p.bpm = 97.5f;
  p.swing = 0.62f;
  p.master = 0.66f;

  SetTestModule(p, 0, "tsynth");
  p.voice[0].values[0] = 1.0f;
  p.voice[0].values[1] = 0.1234567f;
  p.voice[0].values[4] = 0.9f;
  p.voice[0].values[11] = 0.25f;  // DRIVE
  p.voice[0].lfo[0] = LfoRoute{1, 1, 1, 4, 0.5f, -0.35f, 0.125f};
  p.voice[0].lfo[1] = LfoRoute{21, 0, 0, kRouteDestPitch, 0.2f, 1.0f, 0.0f};
  p.voice[0].lfo[2] = LfoRoute{33, 0, 1, kRouteDestAmp, 1.0f, -1.0f, 1.0f};
  p.voice[0].lfo[3].dest = 11;

  SetTestModule(p, 1, "twide");
  p.voice[1].values[17] = 0.0f;
  p.voice[1].values[24] = 0.75f;
  p.voice[1].lfo[1].dest = 17;

  SetTestModule(p, 6, "tkit");
  p.voice[6].sub_values[2][1] = 0.95f;
  p.voice[6].sub_values[3][0] = 0.05f;
  p.voice[6].lfo[2].dest = kRouteDestSubBase + 12 * 2 + 1;  // HAT DECAY

  // Steps of a plain voice, with every field moved and a few locks.
  Track& t = p.track[3][0];
  t.length = 32;
  t.rate = 4;
  t.steps[0] = DefaultStep();
  t.steps[0].on = 1;
  t.steps[0].note = 127;
  t.steps[0].velocity = 1;
  t.steps[0].length = 60;
  t.steps[0].probability = 0;
  t.steps[0].ratchet = 4;
  t.steps[0].micro = -11;
  t.steps[0].locks[0] = 0;
  t.steps[0].locks[11] = kLockFullScale;
  t.steps[5].locks[4] = 12345;  // a lock on a step that is off
  t.steps[31].on = 1;
  t.steps[31].micro = 11;

  // A kit track: lanes with locks.
  Track& kit = p.track[0][6];
  kit.lanes[0][0].on = 1;
  kit.lanes[0][0].velocity = 110;
  kit.lanes[2][15].on = 1;
  kit.lanes[2][15].locks[1] = 62257;
  kit.lanes[3][7].locks[0] = 1;
  kit.lanes[11][63].on = 1;

  // A track that differs only by its length, and the last step of the last one.
  p.track[7][4].length = 16;
  p.track[7][4].rate = 0;
  p.track[15][9].steps[63].on = 1;
  p.track[15][9].steps[63].note = 0;

  p.mixer[2].level = 1.0f;
  p.mixer[2].pan = 0.0f;
  p.mixer[2].send[0] = 0.33f;
  p.mixer[2].mute = 1;
  p.mixer[5].solo = 1;

  ResetFxSlot(p.fx[2], FindFx("ensemble"));
  p.fx[2].params[1] = 0.05f;
  p.fx[0].params[9] = 1.0f;
  p.returns[1] = 0.0f;

  p.marbles[0] = 1.0f;
  p.marbles[17] = 0.0f;
  p.scale[4] = VoiceScale{11, 19, 1, 1};
  CopyText(p.image_file, "sky at dusk.png");
  CopyText(p.track_sample[9], "my bell.wav");
  p.image_bands[0] = -1;
  p.image_bands[9] = 0;
  p.image[4] = 1.0f;

  p.song_mode = 1;
  p.song_loop = 0;
  p.song_length = 3;
  p.song[1].repeats = 16;
  p.song[2].repeats = 1;
  p.song[2].pattern[0] = -1;
  p.song[2].pattern[9] = 15;
}

}  // namespace fent
