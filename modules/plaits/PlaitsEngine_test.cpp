/*
 * Behaviour of the whole plaits module through the Engine interface and the module harness: its
 * self-description, MODEL names, strike timing, trigger modes, velocity scaling and pitch knobs,
 * the drone envelopes, the OUT/AUX blend, and render-length consistency. Harness runs use 24-frame
 * blocks, so frame positions are block counts times 24. Pitch checks compare against note
 * frequencies scaled by kRateRatio within a few cents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/plaits/PlaitsEngine.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

// Every expected pitch in Hz is multiplied by this ratio before comparing.
constexpr double kRateRatio = 48000.0 / 47872.34;

TEST(PlaitsEngine, DescribesItself) {
  std::unique_ptr<Engine> e(CreatePlaitsEngine());
  EXPECT_STREQ(e->Name(), "PLAITS");
  EXPECT_STREQ(e->Subtitle(), "MACRO OSCILLATOR 2");
  EXPECT_EQ(e->Identity().colour, 0x5EE8C8u);
  EXPECT_STREQ(e->Identity().id, "plaits");
  EXPECT_FALSE(e->UsesAmpEnvelope());
  ASSERT_EQ(e->ParamCount(), 13);
  EXPECT_STREQ(e->Params()[kPlaitsModel].name, "MODEL");
  // The MODEL default 8/23 rounds to slot 8.
  EXPECT_EQ(ParamValueText(e->Params()[kPlaitsModel], e->Params()[kPlaitsModel].default_value),
            "VIRTUAL ANLG");
  EXPECT_STREQ(e->Params()[kPlaitsTrigger].option_labels[1], "DRONE");
  const std::string help = e->Help();
  // Nine line breaks mean ten help lines.
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 9);
  EXPECT_EQ(help.substr(help.rfind('\n') + 1), "|ENV OFF: PLAITS' OWN LPG SHAPES IT");
}

TEST(PlaitsEngine, ModelKnobPicksTheModelName) {
  struct Case {
    float model;
    const char* name;
  };
  const Case cases[] = {
      {0.0f, "CLASSIC VCF"},     {1.0f, "ANALOG HAT"},  {0.5f, "ADDITIVE"},
      {8.0f / 23.0f, "VIRTUAL ANLG"}, {-1.0f, "CLASSIC VCF"}, {2.0f, "ANALOG HAT"},
      {std::numeric_limits<float>::quiet_NaN(), "CLASSIC VCF"},
  };
  std::unique_ptr<Engine> e(CreatePlaitsEngine());
  for (const Case& c : cases) {
    // Only MODEL is set; the other knobs are zero.
    float knobs[kPlaitsParamCount] = {c.model};
    EXPECT_EQ(e->DisplayText(knobs), c.name) << c.model;
  }
}

// A note_on_block of -1 plays no note, which the tests use for unstruck and drone runs.
harness::ModulePlay Strike(int note_on_block = 10) {
  harness::ModulePlay play;
  play.note_on_block = note_on_block;
  play.blocks = 200;
  return play;
}

TEST(PlaitsEngine, DefaultVoiceIsSilentUntilStruckThenSoundsNinetySixFramesLater) {
  const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, Strike(10));
  const int first = harness::FirstSoundFrame(r.left);
  // A note at block 10 (frame 240) is first heard 96 frames later, within one further block.
  EXPECT_GE(first, 10 * 24 + 96);
  EXPECT_LT(first, 10 * 24 + 96 + 24);
  EXPECT_GT(harness::Peak(r.left), 0.3f);
  EXPECT_TRUE(harness::AllFinite(r.left));
  // Skips the onset, so only steady-state block edges are checked for clicks.
  EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(std::span(r.left).subspan(400))));

  harness::ModulePlay unstruck = Strike(-1);
  EXPECT_EQ(harness::FirstSoundFrame(harness::PlayModule(CreatePlaitsEngine, unstruck).left), -1);
}

TEST(PlaitsEngine, TriggerKnobAtHalfIsDrone) {
  struct Case {
    float trigger;
    bool sounds_without_a_note;
  };
  // 0.5 rounds up to DRONE and 0.4999 rounds down to LPG. Only DRONE sounds without a note.
  for (const Case& c : {Case{0.0f, false}, Case{0.4999f, false}, Case{0.5f, true}, Case{1.0f, true}}) {
    harness::ModulePlay play = Strike(-1);
    play.knobs = {{kPlaitsTrigger, c.trigger}};
    const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, play);
    EXPECT_EQ(harness::Rms(r.left) > 0.1f, c.sounds_without_a_note) << c.trigger;
  }
}

TEST(PlaitsEngine, VelocityScalesTheStruckLevelFromThirtyFivePercent) {
  auto level = [](float velocity) {
    harness::ModulePlay play = Strike(2);
    play.velocity = velocity;
    return harness::Rms(harness::PlayModule(CreatePlaitsEngine, play).left);
  };
  const float full = level(1.0f);
  ASSERT_GT(full, 0.05f);
  for (float velocity : {0.0f, 0.25f, 0.5f, 0.8f}) {
    // Matches the LPG gain in RenderBlock: velocity 0 plays at 35% of full level, and the rest
    // scales linearly.
    EXPECT_NEAR(level(velocity) / full, 0.35f + 0.65f * velocity, 1e-3f) << velocity;
  }
}

TEST(PlaitsEngine, NotesArrivingWithinThreeCallsGiveOneStrike) {
  std::unique_ptr<Engine> engine(CreatePlaitsEngine());
  auto& plaits_engine = static_cast<PlaitsEngine&>(*engine);
  engine->Init();
  std::vector<float> knobs = harness::DefaultKnobs(*engine);
  float left[24], right[24];
  int strikes = 0;
  for (int call = 0; call < 20; ++call) {
    // The second note comes while the countdown from the first is still running, so the trigger
    // stays high from call 0 through call 4 and gives one rising edge.
    if (call == 0 || call == 2) engine->NoteOn(60, 1.0f);
    engine->Render(knobs.data(), left, right, 24, 60.0f);
    strikes += (plaits_engine.voice().last_trigger_flags() & plaits::kTriggerRisingEdge) != 0;
  }
  EXPECT_EQ(strikes, 1);
}

TEST(PlaitsEngine, TuneAndFineAtTheKnobEnds) {
  struct Case {
    float tune, fine, semitones;
  };
  const Case cases[] = {
      {0.5f, 0.5f, 0.0f}, {1.0f, 0.5f, 24.0f}, {0.0f, 0.5f, -24.0f},
      {0.5f, 1.0f, 0.5f}, {0.5f, 0.0f, -0.5f}, {0.75f, 0.5f, 12.0f},
  };
  for (const Case& c : cases) {
    harness::ModulePlay play = Strike(-1);
    play.blocks = 1500;
    play.pitch = 57.0f;
    play.knobs = {{kPlaitsTrigger, 1.0f}, {kPlaitsTune, c.tune}, {kPlaitsFine, c.fine}};
    const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, play);
    const double expected = harness::NoteHz(57.0 + c.semitones) * kRateRatio;
    EXPECT_NEAR(harness::Cents(harness::PitchHz(r.left), expected), 0.0, 3.0)
        << c.tune << " " << c.fine;
  }
}

TEST(PlaitsEngine, DronePitchEnvelopeIsAFixedOffsetAndOtherEnvelopesDoNothing) {
  harness::ModulePlay play = Strike(-1);
  play.blocks = 1500;
  play.knobs = {{kPlaitsTrigger, 1.0f}, {kPlaitsPitchEnv, 1.0f}};
  const double raised = harness::PitchHz(harness::PlayModule(CreatePlaitsEngine, play).left);
  // With PITCH ENV at 1 the drone settles at a fixed raised pitch instead of sweeping.
  EXPECT_NEAR(harness::Cents(raised, harness::NoteHz(60.9975) * kRateRatio), 0.0, 3.0);

  play.knobs = {{kPlaitsTrigger, 1.0f}};
  const harness::Recording plain = harness::PlayModule(CreatePlaitsEngine, play);
  // Setting TIMBRE ENV to +1 and MORPH ENV to -1 must change no sample in DRONE.
  play.knobs = {{kPlaitsTrigger, 1.0f}, {kPlaitsTimbreEnv, 1.0f}, {kPlaitsMorphEnv, 0.0f}};
  EXPECT_TRUE(harness::Identical(plain, harness::PlayModule(CreatePlaitsEngine, play)));
  // In drone a note changes nothing either.
  play.knobs = {{kPlaitsTrigger, 1.0f}};
  play.note_on_block = 5;
  // In DRONE the trigger is never set, and the gain ignores velocity, so a quiet note leaves the
  // output identical.
  play.velocity = 0.1f;
  EXPECT_TRUE(harness::Identical(plain, harness::PlayModule(CreatePlaitsEngine, play)));
}

TEST(PlaitsEngine, OutAuxBlendsTheTwoSignals) {
  auto render = [](float blend) {
    harness::ModulePlay play = Strike(-1);
    play.knobs = {{kPlaitsTrigger, 1.0f}, {kPlaitsHarmonics, 0.8f}, {kPlaitsOutAux, blend}};
    return harness::PlayModule(CreatePlaitsEngine, play).left;
  };
  const std::vector<float> out = render(0.0f), aux = render(1.0f), half = render(0.5f);
  EXPECT_GT(harness::Rms(aux), 0.1f);
  float worst = 0.0f, difference = 0.0f;
  for (size_t i = 0; i < out.size(); ++i) {
    // At 0.5 the blend must be the exact mean, and OUT and AUX must really differ for this to mean
    // anything.
    worst = std::max(worst, std::fabs(half[i] - 0.5f * (out[i] + aux[i])));
    difference = std::max(difference, std::fabs(out[i] - aux[i]));
  }
  EXPECT_LT(worst, 1e-6f);
  EXPECT_GT(difference, 0.1f);
}

// Renders of any length give what 24-frame calls give; 0 frames changes
// nothing; non-finite knob values do not poison the voice.
TEST(PlaitsEngine, RenderLengthsAreSafeAndConsistent) {
  auto run = [](int frames_per_call, bool empty_calls, bool bad_knobs) {
    std::unique_ptr<Engine> engine(CreatePlaitsEngine());
    engine->Init();
    std::vector<float> knobs = harness::DefaultKnobs(*engine);
    // 3840 frames, a multiple of 192, 48 and 24, so every run writes the same frames.
    std::vector<float> out(192 * 20), right(192 * 20);
    engine->NoteOn(60, 1.0f);
    for (size_t at = 0; at < out.size(); at += frames_per_call) {
      if (empty_calls) {
        // Zero, negative and null-knob calls must all return without stepping the trigger or
        // voice.
        engine->Render(knobs.data(), out.data() + at, right.data() + at, 0, 60.0f);
        engine->Render(knobs.data(), out.data() + at, right.data() + at, -5, 60.0f);
        engine->Render(nullptr, out.data() + at, right.data() + at, 24, 60.0f);
      }
      // Frame 960 is reached only in runs that step by 24 (one of the tested 192-frame steps also
      // lands on it). The NaN and infinite knobs must be read as defaults, so the output equals
      // the reference.
      if (bad_knobs && at == 192 * 5) {
        std::vector<float> bad = knobs;
        bad[kPlaitsHarmonics] = std::numeric_limits<float>::quiet_NaN();
        bad[kPlaitsTimbre] = std::numeric_limits<float>::infinity();
        engine->Render(bad.data(), out.data() + at, right.data() + at, frames_per_call, 60.0f);
        continue;
      }
      engine->Render(knobs.data(), out.data() + at, right.data() + at, frames_per_call, 60.0f);
    }
    return out;
  };
  const std::vector<float> reference = run(24, false, false);
  EXPECT_GT(harness::Peak(reference), 0.3f);
  // One 192-frame call splits into eight 24-frame blocks, which must match eight separate calls
  // sample for sample.
  EXPECT_EQ(run(192, false, false), reference);
  EXPECT_EQ(run(48, false, false), reference);
  EXPECT_EQ(run(24, true, false), reference);
  const std::vector<float> bad = run(24, false, true);
  EXPECT_TRUE(harness::AllFinite(bad));
  EXPECT_EQ(bad, reference);  // the bad values read as the defaults
}

TEST(PlaitsEngine, EveryModelRendersFiniteAndRepeatably) {
  for (int slot = 0; slot < plaits::kPlaitsModelCount; ++slot) {
    harness::ModulePlay play = Strike(3);
    play.blocks = 60;
    // slot/23 rounds back to exactly that slot.
    play.knobs = {{kPlaitsModel, static_cast<float>(slot) / 23.0f}};
    const harness::Recording a = harness::PlayModule(CreatePlaitsEngine, play);
    EXPECT_TRUE(harness::AllFinite(a.left)) << slot;
    // A second fresh engine must render identically, showing that nothing depends on state left
    // over between runs.
    EXPECT_TRUE(harness::Identical(a, harness::PlayModule(CreatePlaitsEngine, play))) << slot;
  }
}

}  // namespace
}  // namespace fent
