// What the shape controls do to the sound: intervals of the triple shapes,
// the sub-oscillator, sustain and density controls, and the control curves
// with worked figures.
#include "modules/braids/BraidsShapeVoice.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/braids/BraidsEngine.h"
#include "modules/braids/BraidsTestPlay.h"
#include "modules/braids/digital/BraidsDrumShapes.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

using braids_testing::Play;

TEST(BraidsShapeVoice, TripleIntervalFigures) {
  struct Case {
    int32_t x;
    int32_t interval;
  } cases[] = {
      {0, -3072},      {16384, 0},       {32767, 3072},
      {16384 + 512, 4},                  // step 33: a slightly sharp unison
      {22 * 512, -896},                  // a fifth below
      {23 * 512 + 128, -768},            // lower half of a step: exactly its entry
      {23 * 512 + 384, -704},            // upper half glides towards the next
  };
  for (const Case& c : cases) EXPECT_EQ(BraidsTripleInterval(c.x), c.interval) << c.x;
}

TEST(BraidsShapeVoice, KickResonanceIsComputedWithoutOverflow) {
  // At TIMBRE 0 the cube of 65535 needs more than 32 bits.
  EXPECT_EQ(BraidsKickResonance(0), 16257);
  EXPECT_EQ(BraidsKickResonance(32767), 32640);
  EXPECT_EQ(BraidsKickResonance(16384), 30593);
  for (int t = 0; t < 32767; t += 1024) EXPECT_LE(BraidsKickResonance(t), BraidsKickResonance(t + 1024)) << t;
}

struct IntervalCase {
  int shape;
  float timbre;
  float colour;
  float heard_note;  // for a played note of 60
};

// The lowest voice a listener hears, for the shapes that stack oscillators.
TEST(BraidsShapeVoice, StackedShapesPlaceTheirVoices) {
  const IntervalCase cases[] = {
      {12, 0.0f, 16384.0f / 32767, 36},      // SIN x3: TIMBRE 0 is two octaves down
      {12, 16384.0f / 32767, 16384.0f / 32767, 60},  // unison
      {11, 22 * 512.0f / 32767, 16384.0f / 32767, 53},  // TRI x3: a fifth below
      {5, 0.5f, 0.0f, 36},                    // SUB SQR: full sub two octaves down
      {5, 0.5f, 1.0f, 48},                    // one octave down
      {6, 0.5f, 0.0f, 36},                    // SUB SAW
  };
  for (const IntervalCase& c : cases) {
    SCOPED_TRACE(testing::Message() << kBraidsShapeNames[c.shape] << " timbre " << c.timbre << " colour " << c.colour);
    const harness::Recording r = Play(c.shape, 60.0f, c.timbre, c.colour, 800);
    EXPECT_NEAR(harness::Cents(harness::Listen(r.left).pitch_hz, harness::NoteHz(c.heard_note)), 0.0, 5.0);
  }
}

TEST(BraidsShapeVoice, MorphGoesFromTriangleToBrighterWaves) {
  const double triangle = harness::SpectralCentroidHz(Play(1, 48.0f, 0.0f, 0.0f, 800).left);
  const double saw = harness::SpectralCentroidHz(Play(1, 48.0f, 10922.0f / 32767, 0.0f, 800).left);
  EXPECT_GT(saw, 2.0 * triangle);
}

TEST(BraidsShapeVoice, BellRingsOnAtFullTimbreAndDecaysBelow) {
  for (float timbre : {1.0f, 0.3f}) {
    const harness::Recording r = Play(32, 60.0f, timbre, 0.5f, 8000);
    const std::span<const float> x(r.left);
    const float early = harness::Rms(x.subspan(9600, 9600));
    const float late = harness::Rms(x.subspan(x.size() - 9600, 9600));
    if (timbre == 1.0f) {
      EXPECT_GT(late, 0.7f * early);
    } else {
      EXPECT_LT(late, 0.2f * early);
    }
  }
}

TEST(BraidsShapeVoice, ParticlesGetDenserWithTimbre) {
  const float sparse = harness::Rms(Play(45, 60.0f, 0.0f, 0.5f, 2000).left);
  const float dense = harness::Rms(Play(45, 60.0f, 1.0f, 0.5f, 2000).left);
  EXPECT_GT(dense, 2.0f * sparse);
}

TEST(BraidsShapeVoice, WaveLineAtTheEndOfTheLineReadsItsLastWave) {
  // TIMBRE 1 glides to the last of the 64 waves; the wave after it is itself.
  for (float colour : {0.0f, 0.3f, 0.6f, 1.0f}) {
    const harness::Recording r = Play(39, 60.0f, 1.0f, colour, 400);
    EXPECT_TRUE(harness::AllFinite(r.left));
    EXPECT_GT(harness::Rms(r.left), 0.05f);
  }
}

TEST(BraidsShapeVoice, ColourRampReachesItsTargetInABlockOfOne) {
  BraidsShapeVoice v;
  v.Init();
  v.shape = kShapeSawSquare;
  v.pitch = 7680;
  v.colour = 0;
  const uint8_t sync[24] = {};
  int16_t out[24];
  v.Render(sync, out, 24);
  v.colour = 32767;
  v.Render(sync, out, 1);
  EXPECT_EQ(v.previous_colour, 32767);
}

}  // namespace
}  // namespace fent
