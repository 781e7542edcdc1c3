/*
 * Checks the two virtual-analog models in two ways. The first tests call the engines' static
 * formulas directly: the twin's detune curve and the classic VCF's filter controls. The rest play
 * the whole module through the test harness and check pitch, level, block-edge clicks,
 * repeatability, how TIMBRE brightens the filter and that aux is silent when the twin is not
 * detuned. Drone builds the setup these module runs share, and each test edits its own copy.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "modules/plaits/PlaitsEngine.h"
#include "modules/plaits/engines/VirtualAnalogEngine.h"
#include "modules/plaits/engines/VirtualAnalogVCFEngine.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

using plaits::testing::kRateRatio;

using plaits::VirtualAnalogEngine;
using plaits::VirtualAnalogVCFEngine;

// Values for the kPlaitsModel knob, one per model under test.
constexpr float kVirtualAnalog = 8.0f / 23.0f;
constexpr float kClassicVcf = 0.0f;

// Beyond the knob's ends (-3 and 4) the detune holds at the end values of ±24.01. NaN must give
// exactly 0, since its tolerance is 0.
TEST(VirtualAnalogEngine, DetuneAtTheKnobEnds) {
  struct Case {
    float harmonics;
    float semitones;
    float tolerance;
  };
  const Case cases[] = {
      {0.0f, -24.01f, 0.005f},  {0.25f, -12.01f, 0.01f}, {0.475f, -0.231f, 0.005f},
      {0.5f, 0.0f, 0.0f},       {0.525f, 0.231f, 0.005f}, {0.75f, 12.01f, 0.01f},
      {1.0f, 24.01f, 0.005f},   {-3.0f, -24.01f, 0.005f}, {4.0f, 24.01f, 0.005f},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(VirtualAnalogEngine::ComputeDetuning(c.harmonics), c.semitones, c.tolerance)
        << c.harmonics;
  }
}

// Worked example for harmonics 0: mode = clamp(2.6, 0, 1) = 1 and x = 2.667 × 0.375 = 1.000125.
// Resonance = 48x⁴ = 48.024, and drive = max(0.7 − 0.3x², 0.15) = 0.39992. At 0.65, x is 0.0667,
// so resonance is only 0.00095.
TEST(VirtualAnalogVCFEngine, FilterControlsFollowHarmonics) {
  struct Case {
    float harmonics, mode, resonance, drive;
  };
  const Case cases[] = {
      {0.5f, 0.6f, 0.0f, 0.7f},
      {0.4f, 1.0f, 0.0f, 0.7f},
      {0.65f, 0.0f, 0.00095f, 0.8f},
      {0.0f, 1.0f, 48.024f, 0.39992f},
      {1.0f, 0.0f, 48.024f, 1.0f},
  };
  for (const Case& c : cases) {
    const auto controls = VirtualAnalogVCFEngine::ComputeFilterControls(c.harmonics);
    EXPECT_NEAR(controls.mode, c.mode, 1e-5f) << c.harmonics;
    EXPECT_NEAR(controls.resonance, c.resonance, 1e-3f) << c.harmonics;
    EXPECT_NEAR(controls.drive, c.drive, 1e-4f) << c.harmonics;
  }
}

// Shared setup: the model knob, the trigger knob at 1, a fixed pitch and 2000 blocks. Callers
// change the block count or push extra knobs onto the returned copy.
harness::ModulePlay Drone(float model, float note) {
  harness::ModulePlay play;
  play.knobs = {{kPlaitsModel, model}, {kPlaitsTrigger, 1.0f}};
  play.pitch = note;
  play.note_on_block = -1;
  play.blocks = 2000;
  return play;
}

TEST(VirtualAnalogModels, PlayInTuneAcrossTheKeyboard) {
  for (float model : {kVirtualAnalog, kClassicVcf}) {
    for (float note : {36.0f, 48.0f, 60.0f, 69.0f, 84.0f}) {
      const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, Drone(model, note));
      // The first 2400 samples are skipped, so the checks read only the settled tone.
      const harness::Listening l = harness::Listen(std::span(r.left).subspan(2400));
      EXPECT_TRUE(l.finite);
      EXPECT_GT(l.rms, 0.05f) << model << " " << note;
      EXPECT_LT(l.peak, 1.5f) << model << " " << note;
      // The expected pitch is the note's frequency times kRateRatio, compared in cents.
      EXPECT_NEAR(harness::Cents(l.pitch_hz, harness::NoteHz(note) * kRateRatio), 0.0, 3.0)
          << model << " " << note;
      EXPECT_TRUE(harness::NoEdgeClicks(l.edges)) << model << " " << note;
      EXPECT_EQ(r.left, r.right);
    }
  }
}

// Every knob of the model swept slowly while a note plays: no clicks where
// the control steps meet, nothing non-finite, and the same run twice gives
// the same samples.
TEST(VirtualAnalogModels, SweptKnobsStaySmoothFiniteAndRepeatable) {
  for (float model : {kVirtualAnalog, kClassicVcf}) {
    harness::ModulePlay play = Drone(model, 55.0f);
    play.blocks = 3000;
    // x rises from 0 to just under 1 over the run, so HARMONICS and MORPH sweep up while TIMBRE
    // sweeps down.
    play.automation = [](int block, std::vector<float>& knobs, float&) {
      const float x = static_cast<float>(block) / 3000.0f;
      knobs[kPlaitsHarmonics] = x;
      knobs[kPlaitsTimbre] = 1.0f - x;
      knobs[kPlaitsMorph] = x;
    };
    const harness::Recording first = harness::PlayModule(CreatePlaitsEngine, play);
    // Plays the same setup a second time; Identical then requires sample-for-sample equal
    // recordings.
    const harness::Recording second = harness::PlayModule(CreatePlaitsEngine, play);
    EXPECT_TRUE(harness::AllFinite(first.left));
    EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(first.left))) << model;
    EXPECT_LT(harness::Peak(first.left), 1.5f);
    EXPECT_TRUE(harness::Identical(first, second));
  }
}

TEST(VirtualAnalogModels, CutoffBrightensTheClassicVcf) {
  auto centroid = [](float timbre) {
    harness::ModulePlay play = Drone(kClassicVcf, 48.0f);
    play.blocks = 800;
    play.knobs.push_back({kPlaitsTimbre, timbre});
    const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, play);
    return harness::SpectralCentroidHz(r.left);
  };
  const double dark = centroid(0.3f);
  const double mid = centroid(0.6f);
  const double bright = centroid(0.9f);
  EXPECT_LT(dark * 1.5, mid);
  EXPECT_LT(mid * 1.5, bright);
}

// With kPlaitsOutAux at 1, the left channel's peak is taken as the aux level. At HARMONICS 0.5 the
// detune is 0, as the detune test requires, so the twin matches the pair.
TEST(VirtualAnalogModels, AuxOfTheUndetunedPairIsSilent) {
  auto aux_level = [](float harmonics) {
    harness::ModulePlay play = Drone(kVirtualAnalog, 60.0f);
    play.blocks = 400;
    play.knobs.push_back({kPlaitsHarmonics, harmonics});
    play.knobs.push_back({kPlaitsOutAux, 1.0f});
    const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, play);
    return harness::Peak(r.left);
  };
  EXPECT_LT(aux_level(0.5f), 1e-4f);  // one 16-bit step at most
  EXPECT_GT(aux_level(0.8f), 0.2f);
}

}  // namespace
}  // namespace fent
