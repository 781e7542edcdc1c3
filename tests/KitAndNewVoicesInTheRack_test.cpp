// The drum kit, the six-partial oscillator and the slope generator as the
// rack plays them: on their default voices, through kit lanes, MIDI drum
// notes and the demo project.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "core/project/DemoProject.h"
#include "core/registry/EngineRegistry.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr int kKitVoice = 6;

TEST(KitInTheRack, RegistryMakesTheRealModulesOnTheirDefaultVoices) {
  struct Case {
    int voice;
    const char* id;
    const char* name;
  };
  for (const Case& c : {Case{4, "tides", "TIDES"}, Case{6, "peaks", "PEAKS"},
                        Case{7, "stages", "STAGES"}}) {
    EXPECT_STREQ(DefaultModuleId(c.voice), c.id);
    Engine* prototype = EnginePrototype(FindEngine(c.id));
    ASSERT_NE(prototype, nullptr);
    EXPECT_STREQ(prototype->Name(), c.name);
    testing::EngineTestRig rig;
    EXPECT_STREQ(rig.engine->voices[c.voice].engine->Name(), c.name);
  }
}

// Master output of the kit voice alone over blocks, with events pushed by
// push before each block.
template <typename Push>
std::vector<float> PlayKit(testing::EngineTestRig& rig, int blocks, Push push) {
  rig.SoloMix(kKitVoice);
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    push(b);
    rig.Render();
    out.insert(out.end(), rig.left, rig.left + kBlockFrames);
  }
  return out;
}

TEST(KitInTheRack, MidiDrumNotesPlayTheirDrums) {
  // Kick, snare, hat and FM drum each sound differently; a note of no drum
  // map still plays one of them.
  std::vector<std::vector<float>> heard;
  for (int note : {36, 38, 42, 45, 60}) {
    testing::EngineTestRig rig;
    rig.settings.midi_in_ch[kKitVoice] = 10;
    const std::vector<float> out = PlayKit(rig, 60, [&](int b) {
      if (b == 2) rig.Push(kMidiMessage, 0, 0x99, note, 110);
      if (b == 3) rig.Push(kMidiMessage, 0, 0x89, note, 0);
    });
    EXPECT_LT(harness::Peak(std::span(out).first(2 * kBlockFrames)), 1e-6f) << note;
    EXPECT_GT(harness::Peak(out), 0.02f) << note;
    EXPECT_TRUE(harness::AllFinite(out));
    heard.push_back(out);
  }
  for (size_t i = 0; i < 4; ++i) {
    for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(heard[i], heard[j]) << i << " " << j;
  }
  EXPECT_EQ(heard[0], heard[4]) << "note 60 plays the kick like 36";
}

TEST(KitInTheRack, LaneStepsPlayTheirDrumWithTheLaneKnobs) {
  auto play_lane = [](int lane, float level) {
    testing::EngineTestRig rig;
    Track& t = rig.project->track[0][kKitVoice];
    t.lanes[lane][0].on = 1;
    t.lanes[lane][0].velocity = 127;
    const int level_knob = lane == 2 ? 1 : 4;
    rig.project->voice[kKitVoice].sub_values[lane][level_knob] = level;
    return PlayKit(rig, 40, [&](int b) {
      if (b == 1) rig.Push(kPlay);
    });
  };
  for (int lane = 0; lane < 4; ++lane) {
    const std::vector<float> loud = play_lane(lane, 1.0f);
    EXPECT_GT(harness::Peak(loud), 0.02f) << lane;
    EXPECT_EQ(harness::Peak(play_lane(lane, 0.0f)), 0.0f) << lane << ": LEVEL 0 is silent";
  }
}

TEST(KitInTheRack, AllFourLanesOnOneStepStayUnderFullScaleOnTheVoice) {
  // Kick, snare, hat and FM drum on the same step at full velocity, every
  // knob of the voice at its default: the voice's own output (what a
  // recorded stem carries before its fader) stays under full scale.
  testing::EngineTestRig rig;
  Track& t = rig.project->track[0][kKitVoice];
  for (int lane = 0; lane < 4; ++lane) {
    t.lanes[lane][0].on = 1;
    t.lanes[lane][0].velocity = 127;
  }
  rig.Push(kPlay);
  float peak = 0.0f;
  for (int b = 0; b < 100; ++b) {
    rig.Render();
    const VoiceState& v = rig.engine->voices[kKitVoice];
    peak = std::max({peak, harness::Peak(std::span(v.out_left)), harness::Peak(std::span(v.out_right))});
  }
  EXPECT_GT(peak, 0.9f) << "the drums hit hard";
  EXPECT_LT(peak, 1.0f);
}

TEST(KitInTheRack, TheInterfacesKitNotesTriggerLanes) {
  testing::EngineTestRig rig;
  const std::vector<float> out = PlayKit(rig, 40, [&](int b) {
    if (b == 2) rig.Push(kNoteOn, kKitVoice, 128 + 1, 110);  // the snare lane
  });
  EXPECT_GT(harness::Peak(out), 0.02f);
  EXPECT_GT(rig.engine->voices[kKitVoice].lane_lamps[1], 0.0f);
}

TEST(KitInTheRack, DemoVoicesOfTheNewModulesSound) {
  testing::EngineTestRig rig;
  LoadDemoProject(*rig.project, *rig.engine);
  rig.project->song_mode = 0;  // pattern 0 on every voice
  rig.Push(kPlay);
  float loudest[kVoiceCount] = {};
  for (int b = 0; b < 600; ++b) {
    rig.Render();
    for (int v = 0; v < kVoiceCount; ++v) loudest[v] = std::max(loudest[v], rig.engine->voices[v].meter);
    ASSERT_TRUE(harness::AllFinite(std::span(rig.left, kBlockFrames))) << b;
  }
  for (int v : {4, 6, 7}) EXPECT_GT(loudest[v], 0.02f) << "voice " << v + 1;
}

}  // namespace
}  // namespace fent
