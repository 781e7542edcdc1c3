// The plaits module as the rack plays it: the default module of voice 1,
// struck by a note event, heard in tune at the master output.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "core/registry/EngineRegistry.h"
#include "modules/plaits/PlaitsEngine.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr double kRateRatio = 48000.0 / 47872.34;

TEST(PlaitsInTheRack, RegistryMakesTheRealModule) {
  const int index = FindEngine("plaits");
  ASSERT_GE(index, 0);
  Engine* prototype = EnginePrototype(index);
  ASSERT_NE(prototype, nullptr);
  EXPECT_STREQ(prototype->Name(), "PLAITS");
  EXPECT_EQ(EngineModuleParamCount(index), kPlaitsParamCount);
  EXPECT_STREQ(DefaultModuleId(0), "plaits");
}

// Renders the master output of voice 1 with a note struck at block 2.
std::vector<float> PlayVoiceOne(float model, int note, int blocks) {
  testing::EngineTestRig rig;
  EXPECT_STREQ(rig.engine->voices[0].engine->Name(), "PLAITS");
  rig.SoloMix(0);
  rig.project->voice[0].values[kPlaitsModel] = model;
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    if (b == 2) rig.Push(kNoteOn, 0, note, 110);
    rig.Render();
    out.insert(out.end(), rig.left, rig.left + kBlockFrames);
  }
  return out;
}

TEST(PlaitsInTheRack, BothVirtualAnalogModelsPlayInTune) {
  struct Case {
    float model;
    int note;
  };
  for (const Case& c : {Case{8.0f / 23.0f, 60}, Case{8.0f / 23.0f, 45}, Case{0.0f, 60},
                        Case{0.0f, 72}}) {
    const std::vector<float> out = PlayVoiceOne(c.model, c.note, 400);
    // Silent until the note, then sounding, finite and in tune.
    EXPECT_LT(harness::Peak(std::span(out).first(2 * kBlockFrames)), 1e-3f);
    const harness::Listening l = harness::Listen(std::span(out).subspan(2 * kBlockFrames));
    EXPECT_TRUE(l.finite);
    EXPECT_GT(l.peak, 0.05f) << c.model << " " << c.note;
    EXPECT_NEAR(harness::Cents(l.pitch_hz, harness::NoteHz(c.note) * kRateRatio), 0.0, 3.0)
        << c.model << " " << c.note;
  }
}

}  // namespace
}  // namespace fent
