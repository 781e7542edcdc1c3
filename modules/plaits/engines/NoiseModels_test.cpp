// SWARM, FILT NOISE and PARTICLES: their control curves at the figures a
// player meets at the knob ends, and what those settings sound like.
#include <gtest/gtest.h>

#include <span>
#include <utility>

#include "modules/plaits/PlaitsEngine.h"
#include "modules/plaits/dsp/PlaitsTangent.h"
#include "modules/plaits/engines/NoiseEngine.h"
#include "modules/plaits/engines/ParticleEngine.h"
#include "modules/plaits/engines/PlaitsModelTestRig.h"
#include "modules/plaits/engines/SwarmEngine.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

using testing::kRateRatio;

struct CurveCase {
  float knob;
  float expected;
  float tolerance;
};

TEST(SwarmEngine, GrainSizeAndDensityFollowTheirKnobs) {
  const CurveCase sizes[] = {{0.0f, 32.0f, 1e-3f}, {0.5f, 2.828427f, 1e-3f}, {1.0f, 0.25f, 1e-6f}};
  for (const CurveCase& c : sizes) {
    EXPECT_NEAR(SwarmEngine::SizeRatio(c.knob), c.expected, c.tolerance) << c.knob;
  }
  // 7.180556e-6 x 24 x 2^((120 timbre - 9) / 12) per 24-sample block.
  const CurveCase densities[] = {
      {0.0f, 1.02470e-4f, 1e-7f}, {0.5f, 1.0247e-4f * 32.0f, 1e-6f}, {1.0f, 0.104915f, 2e-4f}};
  for (const CurveCase& c : densities) {
    EXPECT_NEAR(SwarmEngine::Density(c.knob, 24), c.expected, c.tolerance) << c.knob;
  }
}

harness::ModulePlay Drone(int slot, float note, float harmonics, float timbre, float morph,
                          float aux) {
  harness::ModulePlay play;
  play.knobs = {{kPlaitsModel, static_cast<float>(slot) / 23.0f},
                {kPlaitsTrigger, 1.0f},
                {kPlaitsHarmonics, harmonics},
                {kPlaitsTimbre, timbre},
                {kPlaitsMorph, morph},
                {kPlaitsOutAux, aux}};
  play.pitch = note;
  play.note_on_block = -1;
  play.blocks = 1200;
  return play;
}

// Without spread every voice of the swarm plays the note: the sawtooths on
// OUT and the sines on AUX are in tune whatever the voices' random history.
TEST(SwarmEngine, NoSpreadPlaysTheNoteOnBothOutputs) {
  for (float aux : {0.0f, 1.0f}) {
    for (float note : {48.0f, 67.0f}) {
      const harness::Recording r =
          harness::PlayModule(CreatePlaitsEngine, Drone(16, note, 0.0f, 0.5f, 1.0f, aux));
      const double hz = harness::PitchHz(std::span(r.left).subspan(4800));
      EXPECT_NEAR(harness::Cents(hz, harness::NoteHz(note) * kRateRatio), 0.0, 5.0)
          << note << " aux " << aux;
    }
  }
}

// With full spread the voices scatter by up to four octaves: the sound is no
// longer one pitch but a cluster, brighter than the unison.
TEST(SwarmEngine, SpreadScattersTheVoices) {
  const harness::Recording unison =
      harness::PlayModule(CreatePlaitsEngine, Drone(16, 48.0f, 0.0f, 0.5f, 1.0f, 1.0f));
  const harness::Recording cluster =
      harness::PlayModule(CreatePlaitsEngine, Drone(16, 48.0f, 1.0f, 0.5f, 1.0f, 1.0f));
  EXPECT_GT(harness::SpectralCentroidHz(cluster.left),
            2.0 * harness::SpectralCentroidHz(unison.left));
}

// The filtered-noise and hi-hat filters warp their cutoff with a five-term
// tangent, within 0.3% of tan(pi f) up to a quarter of the rate and 2.4% at
// the hi-hat's top cutoff of a third.
TEST(NoiseEngine, FiveTermTangentTracksTheTrueTangent) {
  const std::pair<float, float> cases[] = {
      {0.01f, 0.0314263f}, {0.1f, 0.3249191f}, {0.25f, 0.9975888f}, {1.0f / 3.0f, 1.6918841f}};
  for (const auto& [f, expected] : cases) {
    EXPECT_NEAR(PlaitsTanFiveTerm(f), expected, 2e-6f * expected) << f;
  }
}

TEST(NoiseEngine, ResonanceAndClockFollowTheirKnobs) {
  const CurveCase resonance[] = {{0.0f, 0.5f, 1e-6f}, {0.5f, 16.0f, 1e-3f}, {1.0f, 512.0f, 0.05f}};
  for (const CurveCase& c : resonance) {
    EXPECT_NEAR(NoiseEngine::Resonance(c.knob), c.expected, c.tolerance) << c.knob;
  }
  // Untriggered the clock spans note 0 to note 128 (about 0.276 cycles per
  // sample, where raw white noise starts to blend in); with the trigger in
  // use it reaches down to about 2 Hz.
  EXPECT_NEAR(NoiseEngine::ClockFrequency(1.0f, false), 0.2776f, 0.002f);
  EXPECT_NEAR(NoiseEngine::ClockFrequency(0.0f, false), 0.00028722f * 0.5946f, 1e-6f);
  EXPECT_NEAR(NoiseEngine::ClockFrequency(0.0f, true) * 47872.34f, 2.04f, 0.02f);
  EXPECT_NEAR(NoiseEngine::ClockFrequency(1.0f, true), NoiseEngine::ClockFrequency(1.0f, false),
              1e-6f);
}

// HARMONICS tilts OUT from low-pass through band-pass to high-pass, and moves
// AUX's second band from two octaves below the note to two octaves above.
TEST(NoiseEngine, HarmonicsTiltsTheFilterFromLowToHighPass) {
  auto centroid = [](float harmonics, float aux) {
    const harness::Recording r = harness::PlayModule(
        CreatePlaitsEngine, Drone(17, 72.0f, harmonics, 1.0f, 0.2f, aux));
    return harness::SpectralCentroidHz(std::span(r.left).subspan(4800));
  };
  const double low_pass = centroid(0.0f, 0.0f);
  const double band_pass = centroid(0.5f, 0.0f);
  const double high_pass = centroid(1.0f, 0.0f);
  EXPECT_LT(1.5 * low_pass, band_pass);
  EXPECT_LT(1.5 * band_pass, high_pass);
  EXPECT_LT(1.5 * centroid(0.0f, 1.0f), centroid(1.0f, 1.0f));
}

TEST(ParticleEngine, DensityResonanceAndDiffusionFollowTheirKnobs) {
  // TIMBRE 0: about 5e-6 impulses per sample per particle; TIMBRE 1 reads
  // note 132, held at the top of the pitch range (note 123 above A0).
  const CurveCase density[] = {{0.0f, 4.98e-6f, 0.03e-6f}, {1.0f, 0.020389f, 1e-4f}};
  for (const CurveCase& c : density) {
    EXPECT_NEAR(ParticleEngine::Density(c.knob), c.expected, c.tolerance) << c.knob;
  }
  const CurveCase resonance[] = {
      {0.0f, 1.5f, 0.0f}, {0.5f, 1.5f, 0.0f}, {0.75f, 32.5f, 0.01f}, {1.0f, 1024.5f, 0.5f}};
  for (const CurveCase& c : resonance) {
    EXPECT_NEAR(ParticleEngine::Resonance(c.knob), c.expected, c.tolerance) << c.knob;
  }
  const CurveCase diffusion[] = {
      {0.0f, 1.0f, 1e-6f}, {0.25f, 0.25f, 1e-6f}, {0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
  for (const CurveCase& c : diffusion) {
    EXPECT_NEAR(ParticleEngine::Diffusion(c.knob), c.expected, c.tolerance) << c.knob;
  }
}

// A trigger fires all six particles together at the first sample with height
// one; without spread each then rings at the note.
TEST(ParticleEngine, ATriggerFiresEveryParticleAtTheNote) {
  const harness::Recording r = testing::PlayModel<ParticleEngine>(
      testing::ModelParameters(60.0f, 0.0f, 0.0f, 0.75f), 800);
  EXPECT_NEAR(r.right[0], 6.0f, 1e-4f);
  EXPECT_EQ(harness::Peak(std::span(r.right).subspan(1, 47)), 0.0f);
  const double hz = harness::PitchHz(std::span(r.left).first(16384));
  EXPECT_NEAR(harness::Cents(hz, harness::NoteHz(60.0) * kRateRatio), 0.0, 5.0);
}

// Below the middle of MORPH the diffuser smears each click into a wash that
// lasts long after the dry ring has died.
TEST(ParticleEngine, DiffusionSmearsTheClicks) {
  auto tail = [](float morph) {
    const harness::Recording r = testing::PlayModel<ParticleEngine>(
        testing::ModelParameters(72.0f, 0.0f, 0.0f, morph), 400);
    return harness::Rms(std::span(r.left).subspan(4800, 4800));
  };
  EXPECT_GT(tail(0.0f), 10.0f * tail(0.5f));
}

}  // namespace
}  // namespace fent::plaits
