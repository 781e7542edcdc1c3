// The warps module as the rack plays it: the default module of voice 6,
// opened by its amplitude envelope, modulated by its own oscillator, noise,
// or another voice's output one block late.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "core/registry/EngineRegistry.h"
#include "modules/warps/WarpsEngine.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr int kWarpsVoice = 5;

float SourceKnob(int option) { return static_cast<float>(option) / 11.0f; }

TEST(WarpsInTheRack, RegistryMakesTheRealModuleForVoiceSix) {
  const int index = FindEngine("warps");
  ASSERT_GE(index, 0);
  Engine* prototype = EnginePrototype(index);
  ASSERT_NE(prototype, nullptr);
  EXPECT_STREQ(prototype->Name(), "WARPS");
  EXPECT_EQ(EngineModuleParamCount(index), kWarpsParamCount);
  EXPECT_STREQ(DefaultModuleId(kWarpsVoice), "warps");
  testing::EngineTestRig rig;
  EXPECT_STREQ(rig.engine->voices[kWarpsVoice].engine->Name(), "WARPS");
  // Its amplitude envelope starts on (ADSR).
  EXPECT_EQ(rig.project->voice[kWarpsVoice].values[kWarpsParamCount + kCommonAmpEnvelope], 1.0f);
}

// Renders `blocks` blocks and returns voice v's output (left).
std::vector<float> VoiceOutput(testing::EngineTestRig& rig, int v, int blocks,
                               std::vector<float>* other = nullptr, int other_voice = 0) {
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    rig.Render();
    const VoiceState& vs = rig.engine->voices[v];
    out.insert(out.end(), vs.out_left, vs.out_left + kBlockFrames);
    if (other != nullptr) {
      const VoiceState& o = rig.engine->voices[other_voice];
      other->insert(other->end(), o.out_left, o.out_left + kBlockFrames);
    }
  }
  return out;
}

TEST(WarpsInTheRack, ANoteOpensItAndItsOwnSourcesPlay) {
  for (int source : {kWarpsSourceSine, kWarpsSourceSaw, kWarpsSourceSquare, kWarpsSourceNoise}) {
    testing::EngineTestRig rig;
    rig.project->voice[kWarpsVoice].values[kWarpsModSource] = SourceKnob(source);
    std::vector<float> out = VoiceOutput(rig, kWarpsVoice, 5);
    EXPECT_LT(harness::Peak(out), 1e-6f) << source;  // envelope closed
    rig.Push(kNoteOn, kWarpsVoice, 48, 110);
    out = VoiceOutput(rig, kWarpsVoice, 200);
    const harness::Listening l = harness::Listen(out, kBlockFrames);
    EXPECT_TRUE(l.finite) << source;
    EXPECT_GT(l.rms, 0.02f) << source;
    EXPECT_LE(l.peak, 1.0f) << source;
  }
}

TEST(WarpsInTheRack, AnotherVoicesBlockModulatesTheNextBlock) {
  testing::EngineTestRig rig;
  rig.Put(0, "probe");  // V1: a sine at its note, silent until asked
  rig.Probe(0).sine = true;
  rig.Probe(0).level = 0.0f;
  float* knobs = rig.project->voice[kWarpsVoice].values;
  knobs[kWarpsAlgorithm] = 0.7f;  // the modulator alone
  knobs[kWarpsModSource] = SourceKnob(kWarpsSourceFirstVoice + 0);  // VOICE 1
  rig.Push(kNoteOn, 0, 69, 110);
  rig.Push(kNoteOn, kWarpsVoice, 60, 110);
  std::vector<float> first, warps;
  warps = VoiceOutput(rig, kWarpsVoice, 10, &first, 0);
  EXPECT_LT(harness::Peak(warps), 1e-4f);
  rig.Probe(0).level = 0.5f;
  const std::vector<float> more = VoiceOutput(rig, kWarpsVoice, 300, &first, 0);
  warps.insert(warps.end(), more.begin(), more.end());
  // V1 sounds from block 10; warps hears it from block 11, exactly a block
  // later (within the input stage's first control step).
  EXPECT_EQ(harness::FirstSoundFrame(first, 1e-3f), 10 * kBlockFrames);
  const int heard = harness::FirstSoundFrame(warps, 1e-3f);
  EXPECT_GE(heard, 11 * kBlockFrames);
  EXPECT_LT(heard, 11 * kBlockFrames + 24);
  // And plays it in tune.
  const harness::Listening l = harness::Listen(warps, kBlockFrames);
  EXPECT_TRUE(l.finite);
  EXPECT_GT(l.rms, 0.1f);
  EXPECT_NEAR(harness::Cents(l.pitch_hz, 440.0), 0.0, 3.0);
}

TEST(WarpsInTheRack, AVoiceModulatedByItselfStaysBounded) {
  testing::EngineTestRig rig;
  float* knobs = rig.project->voice[kWarpsVoice].values;
  knobs[kWarpsModSource] = SourceKnob(kWarpsSourceFirstVoice + kWarpsVoice);  // its own output
  knobs[kWarpsAlgorithm] = 0.0f;
  rig.Push(kNoteOn, kWarpsVoice, 60, 110);
  const std::vector<float> out = VoiceOutput(rig, kWarpsVoice, 300);
  EXPECT_TRUE(harness::AllFinite(out));
  EXPECT_LE(harness::Peak(out), 1.0f);
  EXPECT_GT(harness::Rms(std::span(out).last(9600)), 0.01f);
}

}  // namespace
}  // namespace fent
