// The braids module as a listener hears it through the rack's voice
// interface: every shape at low, middle and high notes and at the knob
// extremes, the pitched shapes in tune, the post-processing knobs, and the
// module's contract (names, knobs, strike on note and on shape change).
#include "modules/braids/BraidsEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/braids/BraidsTestPlay.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

using braids_testing::Play;
using braids_testing::ShapeKnob;

// Every shape, at three notes and three knob settings: finite, bounded and
// sounding; the same play renders the same samples.
TEST(BraidsEngine, EveryShapeIsFiniteBoundedAndDeterministicAcrossNotesAndKnobs) {
  // The knob pairs are TIMBRE and COLOR, set both to 0, both to the middle and both to 1.
  const float notes[3] = {30.0f, 60.0f, 100.0f};
  const float knobs[3][2] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
  for (int shape = 0; shape < kBraidsShapeCount; ++shape) {
    for (float note : notes) {
      for (const auto& k : knobs) {
        // The trace labels any failure with the shape name, note and knobs, which the assertion
        // alone would not show.
        SCOPED_TRACE(testing::Message() << kBraidsShapeNames[shape] << " note " << note << " timbre "
                                        << k[0] << " colour " << k[1]);
        const harness::Recording r = Play(shape, note, k[0], k[1], 150);
        // An ASSERT failure returns from the whole test, so Peak never runs on non-finite samples.
        ASSERT_TRUE(harness::AllFinite(r.left));
        EXPECT_LT(harness::Peak(r.left), 1.1f);
        // Left and right must match sample for sample.
        EXPECT_EQ(r.left, r.right);
      }
    }
    // The inner loop's traces have gone out of scope, so this trace labels the sounding and repeat
    // checks.
    SCOPED_TRACE(kBraidsShapeNames[shape]);
    const harness::Recording a = Play(shape, 60.0f, 0.5f, 0.5f, 200);
    EXPECT_GT(harness::Rms(a.left), 0.01f);
    // Identical arguments must give identical recordings, so any state carried from one play into
    // the next fails here.
    EXPECT_TRUE(harness::Identical(a, Play(shape, 60.0f, 0.5f, 0.5f, 200)));
  }
}

// Each case gives one shape, the knobs it is played at, the notes to check and the allowed error
// in cents.
struct PitchCase {
  int shape;
  float timbre;
  float colour;
  std::vector<float> notes;
  double cents;
};

// Pitched shapes sound at the played note (the physical models included:
// they must oscillate on their own, not just ring).
TEST(BraidsEngine, PitchedShapesPlayInTune) {
  // Most cases check notes 36, 60 and 84 within 5 cents at middle knobs. Shapes 4 and 40 play with
  // COLOR 0, and 25 with TIMBRE 0. Shapes 28..31 get 10 to 60 cents, and 31 starts at note 60 with
  // TIMBRE 1.
  const std::vector<PitchCase> cases = {
      {0, 0.5f, 0.5f, {36, 60, 84}, 5},   {1, 0.5f, 0.5f, {36, 60, 84}, 5},
      {2, 0.5f, 0.5f, {36, 60, 84}, 5},   {3, 0.5f, 0.5f, {36, 60, 84}, 5},
      {4, 0.5f, 0.0f, {60, 84}, 5},       {5, 0.5f, 0.5f, {36, 60, 84}, 5},
      {6, 0.5f, 0.5f, {36, 60, 84}, 5},   {7, 0.5f, 0.5f, {36, 60, 84}, 5},
      {8, 0.5f, 0.5f, {36, 60, 84}, 5},   {9, 0.5f, 0.5f, {36, 60, 84}, 5},
      {10, 0.5f, 0.5f, {36, 60, 84}, 5},  {11, 0.5f, 0.5f, {36, 60, 84}, 5},
      {12, 0.5f, 0.5f, {36, 60, 84}, 5},  {15, 0.5f, 0.5f, {36, 60, 84}, 5},
      {17, 0.5f, 0.5f, {36, 60, 84}, 5},  {21, 0.5f, 0.5f, {36, 60, 84}, 5},
      {24, 0.5f, 0.5f, {36, 60, 84}, 5},  {25, 0.0f, 0.5f, {36, 60, 84}, 5},
      {28, 0.5f, 0.5f, {36, 60, 84}, 10}, {29, 0.5f, 0.5f, {36, 60, 84}, 45},
      {30, 0.5f, 0.5f, {36, 60, 84}, 25}, {31, 1.0f, 0.5f, {60, 72, 84, 96}, 60},
      {33, 0.5f, 0.5f, {36, 60, 84}, 5},  {37, 0.5f, 0.5f, {36, 60, 84}, 5},
      {38, 0.5f, 0.5f, {36, 60, 84}, 5},  {39, 0.5f, 0.5f, {36, 60, 84}, 5},
      {40, 0.5f, 0.0f, {36, 60, 84}, 5},  {46, 0.5f, 0.5f, {48, 60}, 5},
  };
  for (const PitchCase& c : cases) {
    for (float note : c.notes) {
      SCOPED_TRACE(testing::Message() << kBraidsShapeNames[c.shape] << " note " << note);
      const harness::Recording r = Play(c.shape, note, c.timbre, c.colour, 600);
      const harness::Listening l = harness::Listen(r.left);
      // A zero reading means no pitch was found, so the cents check is skipped for this case.
      ASSERT_GT(l.pitch_hz, 0.0);
      // A 5-cent limit is a frequency ratio of 2^(5/1200), about 0.29 percent.
      EXPECT_NEAR(harness::Cents(l.pitch_hz, harness::NoteHz(note)), 0.0, c.cents);
    }
  }
}

// At the knob extremes the oscillator shapes keep their pitch too.
TEST(BraidsEngine, OscillatorShapesStayInTuneAtTheKnobExtremes) {
  const int shapes[] = {0, 1, 2, 3, 17, 21, 37, 38, 39};
  for (int shape : shapes) {
    // Both knobs are set to the same extreme.
    for (float knob : {0.0f, 1.0f}) {
      for (float note : {36.0f, 84.0f}) {
        SCOPED_TRACE(testing::Message() << kBraidsShapeNames[shape] << " knobs " << knob << " note " << note);
        const harness::Recording r = Play(shape, note, knob, knob, 600);
        EXPECT_NEAR(harness::Cents(harness::Listen(r.left).pitch_hz, harness::NoteHz(note)), 0.0, 5.0);
      }
    }
  }
}

// Steady shapes show no click where one 24-frame render meets the next.
TEST(BraidsEngine, SteadyShapesHaveNoClicksAtBlockEdges) {
  for (int shape : {0, 1, 3, 11, 12, 17, 21, 37, 39}) {
    SCOPED_TRACE(kBraidsShapeNames[shape]);
    // The knobs are off-centre and the note is not a C, so block edges do not line up with the
    // wave's period.
    const harness::Recording r = Play(shape, 57.0f, 0.3f, 0.6f, 400);
    EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(r.left)));
  }
}

TEST(BraidsEngine, ModelsKeepSoundingWhileTheNoteIsHeld) {
  for (int shape : {29, 30, 31}) {  // bowed, blown, fluted: driven, not struck
    SCOPED_TRACE(kBraidsShapeNames[shape]);
    const harness::Recording r = Play(shape, 60.0f, 1.0f, 0.5f, 4000);
    // The tail is the last quarter of the recording. For example, 1000 samples give a tail
    // starting at 750 that is 250 long.
    const std::span<const float> tail(r.left.data() + r.left.size() * 3 / 4, r.left.size() / 4);
    EXPECT_GT(harness::Rms(tail), 0.05f);
  }
}

TEST(BraidsEngine, StruckShapesDecayAndANewNoteStrikesAgain) {
  for (int shape : {28, 32, 33, 34}) {  // plucked, bell, drum, kick
    SCOPED_TRACE(kBraidsShapeNames[shape]);
    harness::ModulePlay play;
    play.knobs = {{kBraidsShape, ShapeKnob(shape)}, {kBraidsTimbre, 0.3f}};
    play.blocks = 8000;
    const harness::Recording first = harness::PlayModule(CreateBraidsEngine, play);
    const std::span<const float> x(first.left);
    // These windows are 200 ms at the 48 kHz the 14400-sample window of 300 ms assumes.
    const float early = harness::Rms(x.subspan(0, 9600));
    const float late = harness::Rms(x.subspan(x.size() - 9600, 9600));
    // A late level below 0.3 of the early level is a drop of about 10.5 dB.
    EXPECT_LT(late, early * 0.3f);
  }
  harness::ModulePlay twice;
  twice.knobs = {{kBraidsShape, ShapeKnob(28)}, {kBraidsTimbre, 0.3f}};
  twice.blocks = 6000;
  const harness::Recording once = harness::PlayModule(CreateBraidsEngine, twice);
  // The same play with a second note near the end: louder there.
  const int restrike_block = 5000;
  const harness::Recording two = harness::RenderBlocks(
      [&, engine = std::shared_ptr<Engine>()](int block, float* l, float* r, int frames) mutable {
        if (!engine) {
          engine.reset(CreateBraidsEngine());
          engine->Init();
        }
        // The knobs are rebuilt from the defaults every block, so only SHAPE and TIMBRE differ.
        std::vector<float> knobs = harness::DefaultKnobs(*engine);
        knobs[kBraidsShape] = ShapeKnob(28);
        knobs[kBraidsTimbre] = 0.3f;
        // The note strikes at block 0 and again at block 5000, and Render always receives note 60.
        if (block == 0 || block == restrike_block) engine->NoteOn(60, 1.0f);
        engine->Render(knobs.data(), l, r, frames, 60.0f);
      },
      6000);
  // The offset is 5000 blocks of 24 frames, which is sample 120000. Both windows are 4800 samples
  // long from there.
  const size_t from = restrike_block * 24;
  const std::span<const float> a(once.left.data() + from, 4800), b(two.left.data() + from, 4800);
  // Three times the RMS is about 9.5 dB louder than the single-note recording.
  EXPECT_GT(harness::Rms(b), 3.0f * harness::Rms(a));
}

TEST(BraidsEngine, ChangingTheShapeStrikesWithoutANote) {
  harness::ModulePlay play;
  // No note is played, so only the shape change can start a sound.
  play.note_on_block = -1;
  play.blocks = 600;
  play.automation = [](int block, std::vector<float>& knobs, float&) {
    knobs[kBraidsShape] = block < 300 ? ShapeKnob(0) : ShapeKnob(28);
  };
  const harness::Recording r = harness::PlayModule(CreateBraidsEngine, play);
  // The window starts at the switch, block 300 at 24 frames per block, and is 2400 samples long.
  const std::span<const float> after(r.left.data() + 300 * 24, 2400);
  EXPECT_GT(harness::Peak(after), 0.05f);
}

// The post-processing knobs change what a low pure sine sounds like.
TEST(BraidsEngine, BitAndRateReductionAddHarmonicsToAPureSine) {
  const int fm = 25;  // TIMBRE 0: a pure sine
  const double clean = harness::SpectralCentroidHz(Play(fm, 48.0f, 0.0f, 0.5f, 600).left);
  const double crushed = harness::SpectralCentroidHz(Play(fm, 48.0f, 0.0f, 0.5f, 600, {{kBraidsBitDepth, 0.0f}}).left);
  const double held = harness::SpectralCentroidHz(Play(fm, 48.0f, 0.0f, 0.5f, 600, {{kBraidsSampleRate, 0.0f}}).left);
  // Note 48 is about 130.8 Hz, so a clean sine keeps the centroid under 200 Hz.
  EXPECT_LT(clean, 200.0);
  EXPECT_GT(crushed, 2.0 * clean);
  EXPECT_GT(held, 2.0 * clean);
  // The trailing underscore is needed because signed is a C++ keyword.
  const harness::Recording signed_ = Play(fm, 48.0f, 0.0f, 0.5f, 600, {{kBraidsSignature, 1.0f}});
  EXPECT_GT(harness::SpectralCentroidHz(signed_.left), 1.2 * clean);
  EXPECT_LT(harness::Peak(signed_.left), 1.0f);
}

TEST(BraidsEngine, DriftZeroKeepsThePitchAndFullDriftStaysNearIt) {
  for (float drift : {0.0f, 1.0f}) {
    const harness::Recording r = Play(0, 60.0f, 0.5f, 0.5f, 2000, {{kBraidsDrift, drift}});
    // Zero drift allows 3 cents and full drift allows 200.
    EXPECT_NEAR(harness::Cents(harness::Listen(r.left).pitch_hz, harness::NoteHz(60)), 0.0, drift == 0 ? 3.0 : 200.0);
  }
}

TEST(BraidsEngine, TuneAndFineMoveThePitch) {
  // TUNE spans +-24 semitones, FINE one semitone.
  const harness::Recording up = Play(0, 60.0f, 0.5f, 0.5f, 600, {{kBraidsTune, 0.5f + 12.0f / 48.0f}});
  EXPECT_NEAR(harness::Cents(harness::Listen(up.left).pitch_hz, harness::NoteHz(72)), 0.0, 5.0);
  const harness::Recording fine = Play(0, 60.0f, 0.5f, 0.5f, 600, {{kBraidsFine, 1.0f}});
  // FINE at 1 is half of its one-semitone span above centre, so 50 cents up.
  EXPECT_NEAR(harness::Cents(harness::Listen(fine.left).pitch_hz, harness::NoteHz(60)), 50.0, 5.0);
}

TEST(BraidsEngine, ContractAndKnobs) {
  BraidsEngine e;
  EXPECT_STREQ(e.Name(), "BRAIDS");
  EXPECT_STREQ(e.Subtitle(), "MACRO OSCILLATOR");
  EXPECT_EQ(e.ParamCount(), 9);
  EXPECT_TRUE(e.UsesAmpEnvelope());
  EXPECT_EQ(e.Identity().colour, 0xF2B84Bu);
  EXPECT_STREQ(e.Identity().id, "braids");
  const ParamDesc* p = e.Params();
  EXPECT_STREQ(p[kBraidsShape].name, "SHAPE");
  // There are 47 options, one for each shape.
  EXPECT_EQ(p[kBraidsShape].option_count, 47);
  EXPECT_STREQ(p[kBraidsSampleRate].name, "SAMPLE RATE");
  EXPECT_FLOAT_EQ(p[kBraidsBitDepth].default_value, 1.0f);
  EXPECT_STREQ(kBraidsShapeNames[9], "TRI SAW x3");

  struct Case {
    float knob;
    const char* text;
  };
  // The SHAPE knob maps to index knob * 46 and is clamped. For example, 28/46 gives index 28,
  // PLUCKED. Values of 1, 7, -1 and NaN must land on the last and first names.
  const Case cases[] = {{0.0f, "CSAW"},  {1.0f, "DIGI MOD"}, {7.0f, "DIGI MOD"}, {-1.0f, "CSAW"},
                        {std::numeric_limits<float>::quiet_NaN(), "CSAW"}, {28.0f / 46.0f, "PLUCKED"}};
  for (const Case& c : cases) {
    // Only the first of the nine knobs gets the case's value, and the rest are zero.
    float knobs[9] = {c.knob};
    EXPECT_EQ(e.DisplayText(knobs), c.text) << c.knob;
  }
}

TEST(BraidsEngine, RenderWritesOnlyWhatItIsGiven) {
  std::unique_ptr<Engine> e(CreateBraidsEngine());
  e->Init();
  std::vector<float> knobs = harness::DefaultKnobs(*e);
  float left[24], right[24];
  std::fill(left, left + 24, 7.0f);
  // Zero frames must leave the 7.0 marker in left.
  e->Render(knobs.data(), left, right, 0, 60.0f);
  EXPECT_EQ(left[0], 7.0f);
  e->NoteOn(60, 1.0f);
  // A null right pointer is accepted.
  e->Render(knobs.data(), left, nullptr, 24, 60.0f);  // no right output
  EXPECT_EQ(left[0], 0.0f);                           // cleared history after Init
  knobs[kBraidsTimbre] = std::numeric_limits<float>::quiet_NaN();
  // Fifty blocks with a NaN TIMBRE and an infinite final argument must still give finite samples
  // that are equal on both channels.
  for (int i = 0; i < 50; ++i) e->Render(knobs.data(), left, right, 24, std::numeric_limits<float>::infinity());
  for (int i = 0; i < 24; ++i) {
    EXPECT_TRUE(std::isfinite(left[i]));
    EXPECT_EQ(left[i], right[i]);
  }
}

}  // namespace
}  // namespace fent
