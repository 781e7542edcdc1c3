#include "modules/stages/StagesEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

using harness::ModulePlay;
using harness::Recording;

// Levels of partials 2..6 all at 0: only the fundamental sounds.
ModulePlay FundamentalOnly() {
  ModulePlay play;
  for (int i = 0; i < 5; ++i) play.knobs.push_back({kStagesLevel2 + i, 0.0f});
  play.blocks = 1000;
  return play;
}

std::span<const float> Tail(const Recording& r, size_t n) {
  return std::span<const float>(r.left).subspan(r.left.size() - n);
}

TEST(StagesEngine, DescribesItself) {
  std::unique_ptr<Engine> e(CreateStagesEngine());
  EXPECT_STREQ(e->Name(), "STAGES");
  EXPECT_STREQ(e->Subtitle(), "OUROBOROS OSCILLATOR");
  EXPECT_STREQ(e->Description(), "SIX-PARTIAL HARMONIC OSCILLATOR,\nTHE SEGMENT GENERATOR EASTER EGG");
  EXPECT_EQ(e->Identity().colour, 0x9CFF57u);
  EXPECT_STREQ(e->Identity().id, "stages");
  EXPECT_TRUE(e->UsesAmpEnvelope());
  EXPECT_EQ(e->ReservedInt(), 5);
  ASSERT_EQ(e->ParamCount(), 14);
  EXPECT_STREQ(e->Params()[kStagesPluck].name, "PARTIAL PLUCK");
  EXPECT_EQ(ParamValueText(e->Params()[kStagesPartialWave], 0.6f), "SAW");
  const std::string help = e->Help();
  EXPECT_EQ(help.substr(help.rfind('\n') + 1), "|KEEP ENV = ADSR TO SHAPE NOTES");
}

TEST(StagesEngine, DisplayTextNamesBothWaves) {
  struct Case {
    float wave1, wave2;
    const char* text;
  };
  const Case cases[] = {
      {0.0f, 0.0f, "SINE + SINE"},     {0.0f, 0.6f, "SINE + SAW"},
      {0.2f, 1.0f, "TRIANGLE + PULSE 90"}, {0.45f, 0.75f, "SQUARE + PULSE 75"},
      {-3.0f, 7.0f, "SINE + PULSE 90"},
      {std::numeric_limits<float>::quiet_NaN(), 0.4f, "SINE + SQUARE"},
  };
  std::unique_ptr<Engine> e(CreateStagesEngine());
  std::vector<float> knobs = harness::DefaultKnobs(*e);
  EXPECT_EQ(e->DisplayText(knobs.data()), "SINE + SINE");
  for (const Case& c : cases) {
    knobs[kStagesFundamentalWave] = c.wave1;
    knobs[kStagesPartialWave] = c.wave2;
    EXPECT_EQ(e->DisplayText(knobs.data()), c.text) << c.wave1 << " " << c.wave2;
  }
}

TEST(StagesEngine, RatioKnobHoldsPlateausAndGlidesBetweenThem) {
  struct Case {
    float knob, ratio;
  };
  const Case cases[] = {
      // Plateaus, and the defaults a little short of mid-glide.
      {0.0f, 0.25f},    {0.1f, 0.5f},     {1.0f, 8.0f},     {0.05f, 0.3749f}, {0.02f, 0.25f},
      {0.2f, 1.0f},     {0.3f, 1.5f},     {0.4f, 2.0f},     {0.45f, 2.4964f}, {0.55f, 3.4956f},
      {0.65f, 4.4948f}, {0.75f, 5.494f},  {0.85f, 6.9864f}, {0.95f, 8.0f},    {-1.0f, 0.25f},
      {2.0f, 8.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(StagesPartialRatio(c.knob), c.ratio, 0.001f) << c.knob;
  }
}

TEST(StagesEngine, FundamentalPlaysTheNoteInEveryWaveform) {
  for (float wave : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}) {
    for (float pitch : {48.0f, 60.0f, 81.0f}) {
      ModulePlay play = FundamentalOnly();
      play.knobs.push_back({kStagesFundamentalWave, wave});
      play.pitch = pitch;
      const Recording r = harness::PlayModule(CreateStagesEngine, play);
      const harness::Listening l = harness::Listen(Tail(r, 16384));
      EXPECT_TRUE(harness::AllFinite(r.left));
      EXPECT_NEAR(harness::Cents(l.pitch_hz, harness::NoteHz(pitch)), 0.0, 3.0)
          << wave << " " << pitch;
      EXPECT_GT(l.rms, 0.1f);
      EXPECT_LT(l.peak, 0.5f);
      EXPECT_TRUE(harness::NoEdgeClicks(l.edges)) << wave;
      EXPECT_EQ(r.left, r.right);
    }
  }
}

TEST(StagesEngine, TuneSpansTwoOctavesEachWay) {
  for (auto [tune, semitones] : {std::pair{0.0f, -24.0}, std::pair{1.0f, 24.0},
                                 std::pair{0.5f + 7.0f / 48.0f, 7.0}}) {
    ModulePlay play = FundamentalOnly();
    play.knobs.push_back({kStagesTune, tune});
    const Recording r = harness::PlayModule(CreateStagesEngine, play);
    EXPECT_NEAR(harness::Cents(harness::PitchHz(Tail(r, 16384)), harness::NoteHz(60.0 + semitones)),
                0.0, 3.0)
        << tune;
  }
}

TEST(StagesEngine, PartialLevelAtOnePercentIsSilentAndAboveItSounds) {
  auto play_with = [](float level) {
    ModulePlay play = FundamentalOnly();
    play.knobs.push_back({kStagesLevel2, level});
    play.knobs.push_back({kStagesRatio2, 0.4f});  // ratio 2
    play.blocks = 200;
    return harness::PlayModule(CreateStagesEngine, play);
  };
  const Recording silent = play_with(0.0f);
  EXPECT_TRUE(harness::Identical(silent, play_with(0.01f)));
  EXPECT_FALSE(harness::Identical(silent, play_with(0.05f)));
  // A loud second partial an octave up brightens the sound.
  EXPECT_GT(harness::SpectralCentroidHz(Tail(play_with(1.0f), 4096)),
            1.3 * harness::SpectralCentroidHz(Tail(silent, 4096)));
}

TEST(StagesEngine, FadesInAfterInitThenHoldsItsLevel) {
  const Recording r = harness::PlayModule(CreateStagesEngine, FundamentalOnly());
  auto block_peak = [&](int b) {
    return harness::Peak(std::span<const float>(r.left).subspan(static_cast<size_t>(b) * 24, 24 * 8));
  };
  EXPECT_LT(block_peak(0), block_peak(8));
  EXPECT_LT(block_peak(8), block_peak(40));
  EXPECT_NEAR(block_peak(400), block_peak(800), 0.01f);
  EXPECT_NEAR(block_peak(800), 0.28f, 0.01f);  // a full-level sine
}

TEST(StagesEngine, PluckDecaysHighPartialsFasterAndNotesRestartIt) {
  struct Case {
    float pluck;
    int partial;
    float after_1920;  // pluck envelope after 80 calls of 24 frames
  };
  const Case cases[] = {
      {1.0f, 0, std::exp(-1.0f)},   // time constant 1920 samples
      {1.0f, 5, std::exp(-4.0f)},   // 480 samples
      {0.5f, 0, std::exp(-1920.0f / 61920.0f)},
      {0.0f, 0, 1.0f},
      {0.001f, 5, 1.0f},
  };
  for (const Case& c : cases) {
    StagesEngine e;
    e.Init();
    std::vector<float> knobs = harness::DefaultKnobs(e);
    knobs[kStagesPluck] = c.pluck;
    float l[24], r[24];
    e.NoteOn(60, 1.0f);
    for (int i = 0; i < 80; ++i) e.Render(knobs.data(), l, r, 24, 60.0f);
    EXPECT_NEAR(e.pluck(c.partial), c.after_1920, 1e-3f) << c.pluck << " " << c.partial;
    e.NoteOn(62, 1.0f);
    EXPECT_EQ(e.pluck(c.partial), 1.0f);
  }
}

TEST(StagesEngine, BadKnobsAndExtremePitchesStayFiniteAndBounded) {
  ModulePlay play;
  play.blocks = 300;
  play.knobs = {{kStagesRatio2, std::numeric_limits<float>::quiet_NaN()},
                {kStagesLevel2, std::numeric_limits<float>::infinity()},
                {kStagesPartialWave, 0.6f}};
  play.automation = [](int block, std::vector<float>&, float& pitch) {
    pitch = block < 100 ? 140.0f : block < 200 ? -60.0f : std::numeric_limits<float>::quiet_NaN();
  };
  const Recording r = harness::PlayModule(CreateStagesEngine, play);
  EXPECT_TRUE(harness::AllFinite(r.left));
  EXPECT_LT(harness::Peak(r.left), 2.0f);
}

TEST(StagesEngine, SameKnobsGiveTheSameSound) {
  ModulePlay play;
  play.knobs = {{kStagesFundamentalWave, 0.6f}, {kStagesPartialWave, 0.8f}, {kStagesPluck, 0.7f}};
  play.note_on_block = 5;
  EXPECT_TRUE(harness::Identical(harness::PlayModule(CreateStagesEngine, play),
                                 harness::PlayModule(CreateStagesEngine, play)));
}

}  // namespace
}  // namespace fent
