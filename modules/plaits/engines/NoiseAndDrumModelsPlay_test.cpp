// The noise, physical and drum models as a player meets them through the
// plaits module: struck in LPG mode they sound after the trigger delay and die
// away; in DRONE mode they keep sounding; at the ends of every knob they stay
// finite and in range; and the same play gives the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "modules/plaits/PlaitsEngine.h"
#include "modules/plaits/engines/BassDrumEngine.h"
#include "modules/plaits/engines/HiHatEngine.h"
#include "modules/plaits/engines/ModalEngine.h"
#include "modules/plaits/engines/NoiseEngine.h"
#include "modules/plaits/engines/ParticleEngine.h"
#include "modules/plaits/engines/PlaitsModelTestRig.h"
#include "modules/plaits/engines/SnareDrumEngine.h"
#include "modules/plaits/engines/StringEngine.h"
#include "modules/plaits/engines/SwarmEngine.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

using plaits::testing::ModelKnob;

constexpr int kSecond = 48000;
constexpr int kTriggerDelayFrames = 96;

const int kSlots[] = {16, 17, 18, 19, 20, 21, 22, 23};

harness::ModulePlay Play(int slot, bool drone, float seconds) {
  harness::ModulePlay play;
  play.knobs = {{kPlaitsModel, ModelKnob(slot)}, {kPlaitsTrigger, drone ? 1.0f : 0.0f}};
  play.pitch = 48.0f;
  play.note = 48;
  play.note_on_block = drone ? -1 : 0;
  play.blocks = static_cast<int>(seconds * kSecond) / harness::kControlFrames;
  return play;
}

TEST(NoiseAndDrumModels, AStrikeSoundsAfterTheTriggerDelayAndDiesAway) {
  for (int slot : kSlots) {
    const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, Play(slot, false, 3.0f));
    const std::span<const float> x(r.left);
    EXPECT_GE(harness::FirstSoundFrame(x), kTriggerDelayFrames) << kPlaitsModelNames[slot];
    const float onset = harness::Rms(x.subspan(0, kSecond / 2));
    const float tail = harness::Rms(x.subspan(5 * kSecond / 2));
    EXPECT_GT(onset, 0.01f) << kPlaitsModelNames[slot];
    EXPECT_LT(tail, 0.1f * onset) << kPlaitsModelNames[slot];
    EXPECT_EQ(r.left, r.right);
  }
}

TEST(NoiseAndDrumModels, ADroneKeepsSoundingWithoutClicksAtBlockEdges) {
  for (int slot : kSlots) {
    const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, Play(slot, true, 3.0f));
    const std::span<const float> x(r.left);
    const float early = harness::Rms(x.subspan(kSecond / 2, kSecond / 2));
    const float late = harness::Rms(x.subspan(5 * kSecond / 2));
    EXPECT_GT(early, 0.01f) << kPlaitsModelNames[slot];
    EXPECT_GT(late, 0.3f * early) << kPlaitsModelNames[slot];
    EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(x.subspan(kSecond))))
        << kPlaitsModelNames[slot];
  }
}

TEST(NoiseAndDrumModels, TheSamePlayOnAFreshThreadGivesTheSameSamples) {
  for (int slot : kSlots) {
    for (bool drone : {false, true}) {
      harness::ModulePlay play = Play(slot, drone, 0.5f);
      play.automation = [](int block, std::vector<float>& knobs, float&) {
        knobs[kPlaitsHarmonics] = static_cast<float>(block % 500) / 500.0f;
      };
      const harness::Recording a = harness::PlayModule(CreatePlaitsEngine, play);
      const harness::Recording b = harness::PlayModule(CreatePlaitsEngine, play);
      EXPECT_TRUE(harness::Identical(a, b)) << kPlaitsModelNames[slot] << " " << drone;
      EXPECT_GT(harness::Peak(a.left), 0.001f) << kPlaitsModelNames[slot] << " " << drone;
    }
  }
}

// Every corner of HARMONICS, TIMBRE and MORPH at the lowest and highest notes,
// struck again and again and droning: the model's own float output (before
// the voice's 16-bit stage) stays finite and within a bound. The drums go
// straight to the output stage, so they keep within the +-8 the rack lets
// through; the other models pass the voice's limiter, which tames their loud
// corners (the filtered noise lifts its input by 1/sqrt(f0) to keep resonant
// peaks even, some hundreds of times at the lowest notes), and only must not
// run away.
template <typename Model>
void ExpectBoundedAtTheCorners(const char* name, float bound) {
  for (float note : {-119.0f, 60.0f, 120.0f}) {
    for (int corner = 0; corner < 8; ++corner) {
      for (int32_t trigger : {0, static_cast<int32_t>(plaits::kTriggerUnpatched)}) {
        const float h = (corner & 1) ? 1.0f : 0.0f;
        const float t = (corner & 2) ? 1.0f : 0.0f;
        const float m = (corner & 4) ? 1.0f : 0.0f;
        const auto parameters = plaits::testing::ModelParameters(note, h, t, m, trigger);
        const harness::Recording r = plaits::testing::PlayModel<Model>(
            parameters, 250, [trigger](int block, plaits::PlaitsEngineParameters& p) {
              if (trigger == 0 && block % 40 == 0) {
                p.trigger = plaits::kTriggerRisingEdge | plaits::kTriggerHigh;
              }
              p.accent = block % 80 < 40 ? 1.0f : 0.0f;
            });
        const std::string where = std::string(name) + " note " + std::to_string(note) +
                                  " corner " + std::to_string(corner) + " trigger " +
                                  std::to_string(trigger);
        ASSERT_TRUE(harness::AllFinite(r.left)) << where;
        ASSERT_TRUE(harness::AllFinite(r.right)) << where;
        EXPECT_LT(harness::Peak(r.left), bound) << where;
        EXPECT_LT(harness::Peak(r.right), bound) << where;
      }
    }
  }
}

TEST(NoiseAndDrumModels, StayFiniteAndInRangeAtTheEndsOfEveryKnob) {
  constexpr float kLimited = 1000.0f;
  constexpr float kDirect = 8.0f;
  ExpectBoundedAtTheCorners<plaits::SwarmEngine>("swarm", kLimited);
  ExpectBoundedAtTheCorners<plaits::NoiseEngine>("noise", kLimited);
  ExpectBoundedAtTheCorners<plaits::ParticleEngine>("particles", kLimited);
  ExpectBoundedAtTheCorners<plaits::StringEngine>("string", kLimited);
  ExpectBoundedAtTheCorners<plaits::ModalEngine>("modal", kLimited);
  ExpectBoundedAtTheCorners<plaits::BassDrumEngine>("kick", kDirect);
  ExpectBoundedAtTheCorners<plaits::SnareDrumEngine>("snare", kDirect);
  ExpectBoundedAtTheCorners<plaits::HiHatEngine>("hat", kDirect);
}

}  // namespace
}  // namespace fent
