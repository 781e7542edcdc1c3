// The rings and elements modules as the rack plays them: the default modules
// of voices 3 and 4, struck by note events, heard in tune at the master
// output with every model sounding.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "core/registry/EngineRegistry.h"
#include "modules/elements/ElementsEngine.h"
#include "modules/rings/RingsEngine.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr int kRingsVoice = 2;
constexpr int kElementsVoice = 3;

TEST(RingsElementsInTheRack, RegistryMakesTheRealModules) {
  struct Case {
    const char* id;
    int voice;
    const char* name;
    int knobs;
  };
  for (const Case& c : {Case{"rings", kRingsVoice, "RINGS", kRingsParamCount},
                        Case{"elements", kElementsVoice, "ELEMENTS", kElementsParamCount}}) {
    const int index = FindEngine(c.id);
    ASSERT_GE(index, 0) << c.id;
    EXPECT_STREQ(EnginePrototype(index)->Name(), c.name);
    EXPECT_EQ(EngineModuleParamCount(index), c.knobs);
    EXPECT_STREQ(DefaultModuleId(c.voice), c.id);
  }
}

// The master output of one voice, its model knob set, a note at block 2.
std::vector<float> PlayVoice(int voice, float model, int note, int blocks) {
  testing::EngineTestRig rig;
  rig.SoloMix(voice);
  rig.project->voice[voice].values[0] = model;
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    if (b == 2) rig.Push(kNoteOn, voice, note, 110);
    rig.Render();
    out.insert(out.end(), rig.left, rig.left + kBlockFrames);
  }
  return out;
}

TEST(RingsElementsInTheRack, EveryModelSoundsOnItsVoiceAfterTheNote) {
  struct Case {
    int voice;
    int models;
  };
  for (const Case& c : {Case{kRingsVoice, kRingsModelCount}, Case{kElementsVoice, 3}}) {
    for (int m = 0; m < c.models; ++m) {
      const float knob = static_cast<float>(m) / static_cast<float>(c.voice == kRingsVoice ? 11 : 3);
      const std::vector<float> out = PlayVoice(c.voice, knob, 55, 60);
      const std::string what = std::to_string(c.voice) + "/" + std::to_string(m);
      EXPECT_LT(harness::Peak(std::span(out).first(2 * kBlockFrames)), 1e-4f) << what;
      const harness::Listening l = harness::Listen(std::span(out).subspan(2 * kBlockFrames));
      EXPECT_TRUE(l.finite) << what;
      EXPECT_GT(l.peak, 0.002f) << what;  // silence before the note is below 1e-4
    }
  }
}

TEST(RingsElementsInTheRack, StruckModalModelsPlayInTune) {
  for (int voice : {kRingsVoice, kElementsVoice}) {
    for (int note : {48, 60}) {
      const std::vector<float> out = PlayVoice(voice, 0.0f, note, 60);
      // The ringing note itself, before the space reverb's tail takes over.
      const double hz = harness::PitchHz(std::span(out).subspan(3 * kBlockFrames, 8192));
      EXPECT_NEAR(harness::Cents(hz, harness::NoteHz(note)), 0.0, 5.0) << voice << " " << note;
    }
  }
}

}  // namespace
}  // namespace fent
