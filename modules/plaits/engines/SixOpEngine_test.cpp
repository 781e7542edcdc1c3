/*
 * Drives SixOpEngine directly on a heap block that stands for the shared working memory, and
 * drives the whole plaits module through the harness. EngineRig loads a factory bank the way the
 * voice does when the model is chosen, then strikes notes in 24-sample calls. The tests cover how
 * HARMONICS maps to a patch and its hysteresis, bounds on every factory patch, distinct banks,
 * silence from stale or missing memory, and how notes alternate between the two slots.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/PlaitsEngine.h"
#include "modules/plaits/engines/SixOpEngine.h"
#include "modules/plaits/fm/SixOpFactoryBanks.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

using testing::kRateRatio;

struct EngineRig {
  EngineRig() {
    // The engine's buffers and patches are carved from this memory, so overwriting it in a test
    // stands for another model using it.
    allocator.Init(memory->bytes, sizeof(memory->bytes));
    engine->Init(&allocator);
    Select(0);
    parameters.note = 60.0f;
    parameters.timbre = 0.5f;
    parameters.morph = 0.5f;
    parameters.harmonics = 0.0f;
    parameters.accent = 0.8f;
  }
  // What the voice does when the model is chosen.
  void Select(int bank) {
    engine->LoadUserData(SixOpEngine::FactoryBank(bank));
    engine->Reset();
  }
  // The harmonics value that picks patch i.
  static float Harmonics(int i) { return (static_cast<float>(i) + 0.5f) / 32.0f / 1.02f; }
  // Renders calls of 24 samples; the trigger is high for the first three
  // (a note as the plaits module plays it) when strike is set.
  std::vector<float> Render(int calls, bool strike) {
    std::vector<float> out;
    for (int c = 0; c < calls; ++c) {
      parameters.trigger = 0;
      // Only the first call carries the rising edge; the trigger stays high for three calls, then
      // drops and releases the note.
      if (strike && c < 3) parameters.trigger = kTriggerHigh | (c == 0 ? kTriggerRisingEdge : 0);
      float o[kPlaitsBlockSize], a[kPlaitsBlockSize];
      bool enveloped = true;
      engine->Render(parameters, o, a, kPlaitsBlockSize, &enveloped);
      out.insert(out.end(), o, o + kPlaitsBlockSize);
    }
    return out;
  }

  struct alignas(16) Memory {
    uint8_t bytes[kPlaitsSharedBufferSize];
  };
  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  PlaitsBufferAllocator allocator;
  std::unique_ptr<SixOpEngine> engine = std::make_unique<SixOpEngine>();
  PlaitsEngineParameters parameters{};
};

TEST(SixOpEngine, HarmonicsPicksThePatch) {
  struct Case {
    float harmonics;
    int patch;
  };
  // Each case builds a fresh rig, so its one strike flips active_voice_ from 1 to 0 and slot 0
  // holds the chosen patch. 0.25 x 1.02 x 32 = 8.16 gives patch 8; 2.0 and -1.0 are expected to
  // land on the last and first patch.
  const Case cases[] = {{0.0f, 0}, {1.0f, 31}, {0.5f, 16}, {0.25f, 8}, {2.0f, 31}, {-1.0f, 0}};
  for (const Case& c : cases) {
    EngineRig rig;
    rig.parameters.harmonics = c.harmonics;
    rig.Render(1, true);
    EXPECT_EQ(rig.engine->slot(0).patch, rig.engine->patch(c.patch)) << c.harmonics;
  }
}

TEST(SixOpEngine, HysteresisHoldsThePatchNearABoundary) {
  EngineRig rig;
  // Patches 3 and 4 meet at harmonics 4 / 32 / 1.02.
  const float boundary = 4.0f / 32.0f / 1.02f;
  rig.parameters.harmonics = boundary + 0.001f;
  // Each one-call render is a new strike, so the three strikes fall on slots 0, 1 and 0 in turn.
  rig.Render(1, true);
  ASSERT_EQ(rig.engine->slot(0).patch, rig.engine->patch(4));
  rig.parameters.harmonics = boundary - 0.0001f;  // within the hysteresis
  rig.Render(1, true);
  EXPECT_EQ(rig.engine->slot(1).patch, rig.engine->patch(4));
  rig.parameters.harmonics = boundary - 0.001f;
  rig.Render(1, true);
  EXPECT_EQ(rig.engine->slot(0).patch, rig.engine->patch(3));
}

TEST(SixOpEngine, EveryFactoryPatchSoundsAndStaysBounded) {
  for (int bank = 0; bank < kSixOpFactoryBankCount; ++bank) {
    for (int i = 0; i < kDx7PatchesPerBank; ++i) {
      EngineRig rig;
      rig.Select(bank);
      rig.parameters.harmonics = EngineRig::Harmonics(i);
      // 400 calls of 24 samples give each patch 9600 samples to show its onset.
      const std::vector<float> out = rig.Render(400, true);
      const std::string name(rig.engine->patch(i)->name, 10);
      EXPECT_TRUE(harness::AllFinite(out)) << name;
      EXPECT_GT(harness::Peak(out), 0.05f) << bank << " " << name;
      EXPECT_LE(harness::Peak(out), 1.0f) << name;
    }
  }
}

TEST(SixOpEngine, TheThreeBanksHoldNinetySixDifferentPatches) {
  std::set<std::string> names;
  std::set<std::string> sounds;
  for (int bank = 0; bank < kSixOpFactoryBankCount; ++bank) {
    for (int i = 0; i < kDx7PatchesPerBank; ++i) {
      const uint8_t* packed = kSixOpFactoryBanks[bank] + i * kDx7PackedPatchSize;
      // The sound without its name.
      sounds.insert(std::string(reinterpret_cast<const char*>(packed), 118));
      // The last ten bytes of a packed patch are its name, with trailing spaces trimmed. An
      // all-space name trims to empty, since npos + 1 wraps to 0, and fails the check.
      std::string name(reinterpret_cast<const char*>(packed) + 118, 10);
      name.erase(name.find_last_not_of(' ') + 1);
      EXPECT_FALSE(name.empty());
      names.insert(name);
    }
  }
  // Three banks of 32 make 96, so no name and no sound may repeat.
  EXPECT_EQ(names.size(), 96u);
  EXPECT_EQ(sounds.size(), 96u);
}

TEST(SixOpEngine, StaleWorkingMemoryNeverReachesTheOutput) {
  EngineRig rig;
  rig.Render(20, true);
  // Another model takes the shared memory and fills it with its own data.
  std::memset(rig.memory->bytes, 0x47, sizeof(rig.memory->bytes));
  // Select unpacks the bank again over the overwritten patches, and Reset clears the bus and
  // overlap buffers. LoadUserData also drops the slots' patch pointers. With no strike, neither
  // slot renders, and only the cleared overlap reaches the output.
  rig.Select(1);
  const std::vector<float> out = rig.Render(4, false);
  EXPECT_TRUE(harness::AllFinite(out));
  EXPECT_LT(harness::Peak(out), 1e-3f);
}

TEST(SixOpEngine, NoBankRendersSilence) {
  EngineRig rig;
  // Without a bank, Render returns before touching the voices, so the output is exact zeros.
  rig.engine->LoadUserData(nullptr);
  rig.engine->Reset();
  const std::vector<float> out = rig.Render(100, true);
  EXPECT_EQ(harness::Peak(out), 0.0f);
}

TEST(SixOpEngine, EachNoteTakesTheOtherVoiceWhileThePreviousOneRingsOn) {
  EngineRig rig;
  rig.parameters.harmonics = EngineRig::Harmonics(8);  // a ringing bell
  // The first strike flips active_voice_ from its initial 1 to 0, and the next strike flips it to
  // 1.
  rig.Render(100, true);
  EXPECT_EQ(rig.engine->active_voice(), 0);
  rig.Render(10, true);
  EXPECT_EQ(rig.engine->active_voice(), 1);
  // The first voice is in its release and still audible.
  const SixOpVoice& first = rig.engine->slot(0).voice;
  // Ten calls after the gate moved to slot 1, operator 5's envelope must be at stage 3 and above
  // 8.
  EXPECT_EQ(first.op_envelope(5).stage(), 3);
  EXPECT_GT(first.op_envelope(5).Value(), 8.0f);
  rig.Render(10, true);
  EXPECT_EQ(rig.engine->active_voice(), 0);
}

// The three models in the plaits module, struck, as a listener hears them.
TEST(SixOpEngine, TheThreeModelsPlayStruckNotesRepeatably) {
  // Each six-op slot is chosen through the MODEL knob as slot / 23.
  for (int slot = kSlotSixOpFirst; slot <= kSlotSixOpLast; ++slot) {
    harness::ModulePlay play;
    play.knobs = {{kPlaitsModel, static_cast<float>(slot) / 23.0f}, {kPlaitsHarmonics, 0.0f}};
    play.note = 60;
    play.note_on_block = 4;
    play.blocks = 800;
    const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, play);
    const harness::Listening l = harness::Listen(r.left);
    EXPECT_TRUE(l.finite) << slot;
    // Before the note-on at block 4, the output must stay below 1e-4.
    EXPECT_LT(harness::Peak(std::span(r.left).first(4 * harness::kControlFrames)), 1e-4f);
    EXPECT_GT(l.peak, 0.05f) << slot;
    // A second play with the same settings must give identical samples, so no state carries over
    // between renders.
    EXPECT_TRUE(harness::Identical(r, harness::PlayModule(CreatePlaitsEngine, play))) << slot;
    if (slot == kSlotSixOpFirst) {
      // The first electric piano sounds at the note.
      const std::span<const float> ring = std::span(r.left).subspan(4 * 24, 8192);
      EXPECT_NEAR(harness::Cents(harness::PitchHz(ring), harness::NoteHz(60) * kRateRatio), 0.0,
                  10.0);
    }
  }
}

TEST(SixOpEngine, DroneHoldsASteadyPitchedTone) {
  harness::ModulePlay play;
  play.knobs = {{kPlaitsModel, 2.0f / 23.0f},
                {kPlaitsHarmonics, EngineRig::Harmonics(16)},  // drawbar organ
                {kPlaitsMorph, 0.2f},
                {kPlaitsTrigger, 1.0f}};
  play.note = 57;
  play.pitch = 57.0f;
  play.blocks = 3000;
  const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, play);
  // The first 24000 samples are skipped, so the steady tone is measured rather than the onset.
  const harness::Listening l = harness::Listen(std::span(r.left).subspan(24000));
  EXPECT_TRUE(l.finite);
  EXPECT_GT(l.rms, 0.05f);
  EXPECT_TRUE(harness::NoEdgeClicks(l.edges));
  // The organ's lowest drawbar sits an octave below the note.
  EXPECT_NEAR(harness::Cents(l.pitch_hz, harness::NoteHz(45) * kRateRatio), 0.0, 5.0);
}

}  // namespace
}  // namespace fent::plaits
