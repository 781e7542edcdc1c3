#include "modules/elements/ElementsEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kNoteOn = 10;
constexpr int kNoteOff = 1500;

float ModelKnob(int model) { return static_cast<float>(model) / 3.0f; }

enum Exciter { kStrike, kBow, kBlow };

harness::ModulePlay Play(int model, Exciter exciter) {
  harness::ModulePlay play;
  play.knobs = {{kElementsModel, ModelKnob(model)},
                {kElementsStrike, exciter == kStrike ? 0.8f : 0.0f},
                {kElementsBow, exciter == kBow ? 1.0f : 0.0f},
                {kElementsBlow, exciter == kBlow ? 1.0f : 0.0f},
                {kElementsSpace, 0.0f}};
  play.pitch = 57.0f;
  play.note_on_block = kNoteOn;
  play.note_off_block = kNoteOff;
  play.blocks = 2400;
  return play;
}

std::span<const float> Stretch(const std::vector<float>& x, int first_block, int blocks) {
  return std::span<const float>(x).subspan(first_block * 24, blocks * 24);
}

TEST(ElementsEngine, DescribesItself) {
  std::unique_ptr<Engine> e(CreateElementsEngine());
  EXPECT_STREQ(e->Name(), "ELEMENTS");
  EXPECT_STREQ(e->Subtitle(), "MODAL SYNTHESIZER");
  EXPECT_EQ(e->Identity().colour, 0x7CC4FFu);
  EXPECT_STREQ(e->Identity().id, "elements");
  EXPECT_FALSE(e->UsesAmpEnvelope());
  ASSERT_EQ(e->ParamCount(), 16);
  EXPECT_STREQ(e->Params()[kElementsStrikeTimbre].name, "STRIKE TMBR");
  EXPECT_STREQ(e->Params()[kElementsBlowTimbre].short_name, "W.TMB");
  EXPECT_EQ(ParamValueText(e->Params()[kElementsModel], 1.0f), "OMINOUS");
  const std::string help = e->Help();
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 9);
  EXPECT_EQ(help.substr(help.rfind('\n') + 1), "SPACE|BUILT-IN REVERB AND STEREO");
}

TEST(ElementsEngine, ModelKnobPicksTheResonator) {
  struct Case {
    float knob;
    const char* name;
  };
  std::unique_ptr<Engine> e(CreateElementsEngine());
  for (const Case& c : {Case{0.0f, "MODAL"}, Case{0.1f, "MODAL"}, Case{0.4f, "STRING"}, Case{0.8f, "STRINGS"},
                        Case{1.0f, "OMINOUS"}, Case{-1.0f, "MODAL"}, Case{5.0f, "OMINOUS"}, Case{kNaN, "MODAL"}}) {
    float knobs[kElementsParamCount] = {c.knob};
    EXPECT_EQ(e->DisplayText(knobs), c.name) << c.knob;
  }
}

TEST(ElementsEngine, ThreeRackFramesTakeTwoSamplesOfTheSynthesizer) {
  ElementsEngine e;
  e.Init();
  std::vector<float> knobs = harness::DefaultKnobs(e);
  float l[24], r[24];
  e.Render(knobs.data(), l, r, 3, 60.0f);
  EXPECT_EQ(e.samples_pulled(), 2);
  e.Render(knobs.data(), l, r, 21, 60.0f);
  EXPECT_EQ(e.samples_pulled(), 16);  // one 16-sample block for 24 frames
  e.Render(knobs.data(), l, r, 24, 60.0f);
  EXPECT_EQ(e.samples_pulled(), 32);
}

// The rack may ask for any number of frames at a time: with the same knobs
// and note the sound must be the same, bit for bit, however it is split.
// Each play runs on a thread of its own, so that each starts the noise of
// its exciters from the same state.
TEST(ElementsEngine, HowTheFramesAreSplitLeavesTheSoundUnchanged) {
  constexpr int kFrames = 2400;
  const auto play = [](const std::vector<int>& pattern) {
    ElementsEngine e;
    e.Init();
    std::vector<float> knobs = harness::DefaultKnobs(e);
    knobs[kElementsBow] = 0.6f;
    knobs[kElementsSpace] = 0.7f;
    e.NoteOn(60, 0.9f);
    std::vector<float> out(2 * kFrames);
    int done = 0;
    for (size_t k = 0; done < kFrames; ++k) {
      int n = pattern[k % pattern.size()];
      n = n < kFrames - done ? n : kFrames - done;
      e.Render(knobs.data(), out.data() + done, out.data() + kFrames + done, n, 57.0f);
      done += n;
    }
    return out;
  };
  const auto render = [&play](const std::vector<int>& pattern) {
    std::vector<float> out;
    std::thread([&] { out = play(pattern); }).join();
    return out;
  };
  const std::vector<float> one_by_one = render({1});
  ASSERT_GT(*std::max_element(one_by_one.begin(), one_by_one.end()), 0.01f);
  for (const std::vector<int>& pattern : std::vector<std::vector<int>>{{192}, {2}, {3}, {7, 1, 24}, {500}, {191, 2, 64}}) {
    EXPECT_TRUE(render(pattern) == one_by_one) << pattern[0];
  }
}

TEST(ElementsEngine, KnobsReachThePartUnclamped) {
  ElementsEngine e;
  e.Init();
  std::vector<float> knobs = harness::DefaultKnobs(e);
  float l[24], r[24];
  knobs[kElementsModel] = 0.8f;  // STRINGS
  knobs[kElementsSpace] = 1.0f;
  e.Render(knobs.data(), l, r, 24, 60.0f);
  EXPECT_FALSE(e.part()->ominous());
  EXPECT_EQ(e.part()->resonator_model(), 2);
  EXPECT_FLOAT_EQ(e.part()->patch().space, 2.0f);
  // OMINOUS leaves the resonator model where it was.
  knobs[kElementsModel] = 1.0f;
  e.Render(knobs.data(), l, r, 24, 60.0f);
  EXPECT_TRUE(e.part()->ominous());
  EXPECT_EQ(e.part()->resonator_model(), 2);
}

TEST(ElementsEngine, WithoutARightBufferOnlyTheLeftIsWritten) {
  ElementsEngine e;
  e.Init();
  std::vector<float> knobs = harness::DefaultKnobs(e);
  e.NoteOn(60, 1.0f);
  std::vector<float> l(24 * 200, 0.0f);
  for (int b = 0; b < 200; ++b) e.Render(knobs.data(), &l[b * 24], nullptr, 24, 60.0f);
  EXPECT_GT(harness::Peak(l), 0.01f);
}

TEST(ElementsEngine, StrikesRingAtThePitchAndDieAwayBowsAndBlowsSustain) {
  struct Case {
    int model;
    Exciter exciter;
    double interval;  // of the lowest strong partial, semitones from the note
    double cents;     // tolerance; < 0: pitch not checked
  };
  const Case cases[] = {
      {0, kStrike, 0, 5},  {0, kBow, 0, -1},  {0, kBlow, 0, -1},
      {1, kStrike, 0, 5}, {1, kBow, 0, -1},  {1, kBlow, 0, -1},
      {2, kStrike, -12, 5}, {2, kBow, 0, -1}, {2, kBlow, 0, -1},
      {3, kStrike, 0, -1}, {3, kBlow, 0, -1},
  };
  for (const Case& c : cases) {
    const harness::Recording r = harness::PlayModule(CreateElementsEngine, Play(c.model, c.exciter));
    const std::string what = std::to_string(c.model) + "/" + std::to_string(c.exciter);
    EXPECT_TRUE(harness::AllFinite(r.left) && harness::AllFinite(r.right)) << what;
    EXPECT_LE(harness::Peak(r.left), 1.5f) << what;
    const float held_early = harness::Rms(Stretch(r.left, 100, 200));
    const float held_late = harness::Rms(Stretch(r.left, 1200, 300));
    const float after = harness::Rms(Stretch(r.left, 2300, 100));
    EXPECT_GT(held_early, 0.01f) << what;
    if (c.model != 3) {
      // Silent until the note; the drone of the last model sounds at once.
      EXPECT_EQ(harness::FirstSoundFrame(Stretch(r.left, 0, kNoteOn)), -1) << what;
      if (c.exciter == kStrike) {
        EXPECT_LT(held_late, 0.1f * held_early) << what;
      } else {
        EXPECT_GT(held_late, 0.3f * held_early) << what;
        EXPECT_LT(after, 0.1f * held_late) << what;  // released with the note
      }
    }
    if (c.cents > 0) {
      const double hz = harness::PitchHz(Stretch(r.left, kNoteOn + 20, 700));
      EXPECT_NEAR(harness::Cents(hz, harness::NoteHz(57.0 + c.interval)), 0.0, c.cents) << what << " " << hz;
    }
    EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(Stretch(r.left, kNoteOn + 2, 1000)), 2.0f))
        << what;
  }
}

// The string sounds its fundamental at the played note at every GEOMETRY,
// curved, plain or stiff, and the strings their chord's lowest note an octave
// down, over the keyboard up to note 96 (a loop of 15 samples at 32 kHz).
TEST(ElementsEngine, StringsPlayInTuneAtEveryGeometry) {
  for (int model : {1, 2}) {
    const double interval = model == 1 ? 0.0 : -12.0;
    for (float geometry : {0.0f, 0.15f, 0.3f, 0.45f, 0.6f, 0.9f, 1.0f}) {
      for (int note : {36, 48, 60, 72, 78, 84, 90, 96}) {
        // At full GEOMETRY the stiff string's delay wobbles with noise by
        // design, up to 2.5% of the loop: on the 15-sample loop of note 96
        // that spreads the fundamental into sidebands a single peak cannot
        // read (the wobble's centre stays on the note).
        if (model == 1 && geometry == 1.0f && note == 96) continue;
        harness::ModulePlay play = Play(model, kStrike);
        play.knobs.push_back({kElementsGeometry, geometry});
        play.pitch = static_cast<float>(note);
        play.note = note;
        play.velocity = 1.0f;
        play.note_on_block = 0;
        play.blocks = 100 + 683;
        const harness::Recording r = harness::PlayModule(CreateElementsEngine, play);
        const double expected = harness::NoteHz(note + interval);
        // Read above the sub-audio the curved bridge stirs up.
        const double hz = harness::PitchHz(Stretch(r.left, 100, 683), harness::kRackRate, 0.7 * expected);
        EXPECT_NEAR(harness::Cents(hz, expected), 0.0, 5.0)
            << "model " << model << " geometry " << geometry << " note " << note << " at " << hz;
      }
    }
  }
}

// What a listener hears of a note in stereo: the power of both outputs
// over the first 300 ms, in dB of full scale.
double StereoLevelDb(const harness::Recording& r) {
  const double pl = harness::Rms(std::span<const float>(r.left).first(14400));
  const double pr = harness::Rms(std::span<const float>(r.right).first(14400));
  return 10.0 * std::log10(0.5 * (pl * pl + pr * pr) + 1e-30);
}

// Every model at default knobs, note 60, velocity 0.8: its level, so that a
// tenth more or less of a gain on the way to the output shows.
TEST(ElementsEngine, EveryModelsLevelAtNoteSixty) {
  const double expected[4] = {-24.1, -16.1, -21.5, -19.4};
  for (int model = 0; model < 4; ++model) {
    harness::ModulePlay play;
    play.knobs = {{kElementsModel, ModelKnob(model)}};
    play.velocity = 0.8f;
    play.blocks = 600;
    const double level = StereoLevelDb(harness::PlayModule(CreateElementsEngine, play));
    std::printf("[ level    ] elements %-8s %6.1f dB\n", kElementsModelNames[model], level);
    EXPECT_NEAR(level, expected[model], 0.4) << kElementsModelNames[model];
  }
}

// A held bow on the modal object: the level it settles at against BOW
// TIMBRE, which opens the bow's noise from a rumble to a hiss.
TEST(ElementsEngine, BowedLevelAgainstBowTimbre) {
  struct Case {
    float timbre;
    double level_db;
  };
  const Case cases[] = {{0.0f, -32.95}, {0.25f, -27.79}, {0.5f, -21.49}, {0.75f, -17.79}, {1.0f, -15.46}};
  for (const Case& c : cases) {
    harness::ModulePlay play = Play(0, kBow);
    play.knobs.push_back({kElementsBowTimbre, c.timbre});
    play.note_off_block = -1;
    play.blocks = 1000;
    const harness::Recording r = harness::PlayModule(CreateElementsEngine, play);
    const double pl = harness::Rms(Stretch(r.left, 400, 600)), pr = harness::Rms(Stretch(r.right, 400, 600));
    const double level = 10.0 * std::log10(0.5 * (pl * pl + pr * pr));
    std::printf("[ bowed    ] bow timbre %.2f: %6.2f dB\n", c.timbre, level);
    EXPECT_NEAR(level, c.level_db, 0.4) << c.timbre;
  }
}

// A string struck as its pitch jumps (the first note), or ringing through a
// leap from a low note, keeps no offset ringing in the stereo image.
TEST(ElementsEngine, StruckStringsHoldNoOffset) {
  for (int model : {1, 2}) {
    for (int from : {-1, 36}) {
      harness::ModulePlay play = Play(model, kStrike);
      play.knobs[4] = {kElementsSpace, 0.35f};
      play.knobs.push_back({kElementsDamping, 0.8f});
      play.note_on_block = 0;
      play.note_off_block = -1;
      play.blocks = 1400;
      play.pitch = static_cast<float>(from < 0 ? 96 : from);
      play.automation = [from](int block, std::vector<float>&, float& pitch) {
        if (from < 0 || block >= 400) pitch = 96.0f;
      };
      const harness::Recording r = harness::PlayModule(CreateElementsEngine, play);
      const int first = from < 0 ? 100 : 500;
      double mean = 0.0, power = 0.0;
      for (const float x : Stretch(r.left, first, 400)) {
        mean += x;
        power += static_cast<double>(x) * x;
      }
      mean /= 400 * 24;
      const double rms = std::sqrt(power / (400 * 24));
      std::printf("[ offset   ] model %d from %d: mean %+.4f rms %.4f\n", model, from, mean, rms);
      EXPECT_LT(std::fabs(mean), 0.1 * rms) << model << " from " << from;
    }
  }
}

TEST(ElementsEngine, EveryStrikeExciterSoundsAndTheImpulsesDieAway) {
  struct Case {
    float mallet;
    const char* exciter;
    bool sustains;  // keeps exciting while the note is held
  };
  const Case cases[] = {
      {0.0f, "sample player", false}, {0.5f, "mallet", false}, {0.68f, "plectrum", false},
      {0.88f, "particles", true},     {1.0f, "flow", true},
  };
  for (const Case& c : cases) {
    harness::ModulePlay play = Play(0, kStrike);
    play.knobs.push_back({kElementsMallet, c.mallet});
    const harness::Recording r = harness::PlayModule(CreateElementsEngine, play);
    EXPECT_TRUE(harness::AllFinite(r.left)) << c.exciter;
    if (!c.sustains || c.mallet < 1.0f) {
      // Flow scrapes the object whether a note is held or not.
      EXPECT_EQ(harness::FirstSoundFrame(Stretch(r.left, 0, kNoteOn)), -1) << c.exciter;
    }
    const float early = harness::Rms(Stretch(r.left, kNoteOn, 300));
    const float late = harness::Rms(Stretch(r.left, 1200, 300));
    EXPECT_GT(early, 0.005f) << c.exciter;
    if (c.sustains) {
      EXPECT_GT(late, 0.1f * early) << c.exciter;
    } else {
      EXPECT_LT(late, 0.1f * early) << c.exciter;
    }
  }
}

TEST(ElementsEngine, OminousDronesOnItsNoteAndFollowsThePitch) {
  harness::ModulePlay play = Play(3, kBlow);
  play.knobs.push_back({kElementsFlow, 60.0f / 128.0f});  // modulator an octave up
  play.note_on_block = -1;
  play.pitch = 45.0f;
  const harness::Recording low = harness::PlayModule(CreateElementsEngine, play);
  play.pitch = 57.0f;
  const harness::Recording high = harness::PlayModule(CreateElementsEngine, play);
  EXPECT_GT(harness::Rms(low.left), 0.01f);
  EXPECT_NEAR(harness::Cents(harness::PitchHz(low.left), harness::NoteHz(45)), 0.0, 5.0);
  EXPECT_NEAR(harness::Cents(harness::PitchHz(high.left), harness::NoteHz(57)), 0.0, 5.0);
}

// Knobs at their extremes (and NaN), with the pitch leaping from far below
// to far above the keyboard: nothing turns non-finite and nothing runs away.
TEST(ElementsEngine, StaysBoundedAndFiniteAtEveryKnobExtreme) {
  for (int model = 0; model < 4; ++model) {
    for (float extreme : {0.0f, 1.0f, kNaN}) {
      harness::ModulePlay play;
      for (int k = 1; k < kElementsParamCount; ++k) play.knobs.push_back({k, extreme});
      play.knobs.push_back({kElementsModel, ModelKnob(model)});
      play.blocks = 600;
      play.note_on_block = 2;
      play.note_off_block = 300;
      play.automation = [](int block, std::vector<float>&, float& pitch) {
        pitch = (block / 50) % 2 ? -30.0f : 160.0f;
      };
      const harness::Recording r = harness::PlayModule(CreateElementsEngine, play);
      EXPECT_TRUE(harness::AllFinite(r.left) && harness::AllFinite(r.right)) << model << " " << extreme;
      EXPECT_LE(harness::Peak(r.left), 2.0f) << model << " " << extreme;
      EXPECT_LE(harness::Peak(r.right), 2.0f) << model << " " << extreme;
    }
  }
}

// Repeated full-velocity notes (a note every quarter of a
// second, released after three quarters of it), 16 frames at a time so that
// every trip of the energy guard shows.
struct Stress {
  float peak = 0.0f;
  int guard_trips = 0;
  int limited_renders = 0;  // held under the module's ceiling
};
Stress PlayRepeatedNotes(int model, const std::vector<std::pair<int, float>>& knobs, const std::vector<int>& notes,
                         int notes_played) {
  Stress s;
  std::thread([&] {
    ElementsEngine e;
    e.Init();
    std::vector<float> k = harness::DefaultKnobs(e);
    k[kElementsModel] = ModelKnob(model);
    for (const auto& [index, value] : knobs) k[index] = value;
    constexpr int kFrames = 16, kNoteFrames = 12000;
    float l[kFrames], r[kFrames];
    float pitch = 60.0f;
    for (int t = 0; t < notes_played * kNoteFrames; t += kFrames) {
      if (t % kNoteFrames == 0) {
        const int note = notes[(t / kNoteFrames) % notes.size()];
        pitch = static_cast<float>(note);
        e.NoteOn(note, 1.0f);
      } else if (t % kNoteFrames == kNoteFrames * 3 / 4) {
        e.NoteOff();
      }
      e.Render(k.data(), l, r, kFrames, pitch);
      if (e.part()->panic()) ++s.guard_trips;
      if (e.limited()) ++s.limited_renders;
      for (int i = 0; i < kFrames; ++i) s.peak = std::max({s.peak, std::fabs(l[i]), std::fabs(r[i])});
    }
  }).join();
  return s;
}

// The strike's flow (MALLET at full) is a level of +-0.5 that flips now and
// then, and the darkest mallet a long low bump: sub-audio that a string's
// loop holds like a note at 0 Hz, the louder the higher the note. Kept out of
// the resonators, and with the module's ceiling over what is left (a bright,
// stiff bar struck and bowed at once rings at many times full scale), every
// knob corner stays within twice full scale: each knob alone at 0 and at 1,
// all at 0, all at 1, and a fixed set of mixed corners.
TEST(ElementsEngine, EveryKnobCornerStaysWithinTwiceFullScale) {
  std::vector<std::vector<std::pair<int, float>>> corners = {{}};
  std::vector<std::pair<int, float>> all_down, all_up;
  for (int k = 1; k < kElementsParamCount; ++k) {
    corners.push_back({{k, 0.0f}});
    corners.push_back({{k, 1.0f}});
    all_down.push_back({k, 0.0f});
    all_up.push_back({k, 1.0f});
  }
  corners.push_back(all_down);
  corners.push_back(all_up);
  uint32_t seed = 43u;
  for (int c = 0; c < 24; ++c) {
    std::vector<std::pair<int, float>> mixed;
    for (int k = 1; k < kElementsParamCount; ++k) {
      seed = seed * 1664525u + 1013904223u;
      mixed.push_back({k, (seed >> 31) != 0 ? 1.0f : 0.0f});
    }
    corners.push_back(mixed);
  }
  for (int model = 0; model < 4; ++model) {
    for (const auto& corner : corners) {
      const Stress s = PlayRepeatedNotes(model, corner, {24, 36, 72, 96}, 4);
      char what[128];
      int n = std::snprintf(what, sizeof(what), "model %d knobs", model);
      for (const auto& [k, v] : corner) {
        n += std::snprintf(what + n, sizeof(what) - static_cast<size_t>(n), " %d=%d", k, static_cast<int>(v));
      }
      EXPECT_LE(s.peak, 2.0f) << what;
      EXPECT_EQ(s.guard_trips, 0) << what;
    }
  }
}

// Ordinary playing, loud as it gets, never reaches the module's ceiling: the
// ceiling changes nothing a player hears short of the knob corners.
TEST(ElementsEngine, OrdinaryPlayingNeverReachesTheCeiling) {
  std::vector<std::pair<int, float>> loud;  // every knob at 0.85
  for (int k = 1; k < kElementsParamCount; ++k) loud.push_back({k, 0.85f});
  const std::vector<std::vector<std::pair<int, float>>> settings = {
      {},
      {{kElementsBow, 0.8f}, {kElementsStrike, 0.0f}, {kElementsDamping, 0.7f}},
      {{kElementsBlow, 0.8f}, {kElementsFlow, 0.3f}, {kElementsSpace, 0.6f}},
      {{kElementsStrike, 1.0f}, {kElementsBrightness, 0.8f}, {kElementsDamping, 0.8f}, {kElementsGeometry, 0.6f}},
      loud,
  };
  for (int model = 0; model < 4; ++model) {
    for (size_t i = 0; i < settings.size(); ++i) {
      const Stress s = PlayRepeatedNotes(model, settings[i], {36, 60, 84}, 3);
      EXPECT_EQ(s.limited_renders, 0) << "model " << model << " setting " << i << " peak " << s.peak;
    }
  }
}

TEST(ElementsEngine, FullMalletAndEveryKnobAtFullNeverTripTheGuardInTenSeconds) {
  const std::vector<std::pair<int, float>> mallet = {{kElementsMallet, 1.0f}, {kElementsStrike, 1.0f}};
  std::vector<std::pair<int, float>> all_up;
  for (int k = 1; k < kElementsParamCount; ++k) all_up.push_back({k, 1.0f});
  for (const auto& knobs : {mallet, all_up}) {
    const Stress s = PlayRepeatedNotes(1, knobs, {81, 36, 60, 96}, 40);
    EXPECT_LE(s.peak, 2.0f) << knobs.size();
    EXPECT_EQ(s.guard_trips, 0) << knobs.size();
  }
}

TEST(ElementsEngine, SamePlayGivesTheSameSound) {
  for (Exciter ex : {kBow, kBlow}) {  // the exciters that draw noise
    const harness::ModulePlay play = Play(0, ex);
    EXPECT_TRUE(harness::Identical(harness::PlayModule(CreateElementsEngine, play),
                                   harness::PlayModule(CreateElementsEngine, play)))
        << ex;
  }
}

TEST(ElementsEngine, SecondInitKeepsItsPartAndStartsOver) {
  ElementsEngine e;
  e.Init();
  const elements::ElementsPart* part = e.part();
  ASSERT_NE(part, nullptr);
  std::vector<float> knobs = harness::DefaultKnobs(e);
  float l[24], r[24];
  e.NoteOn(60, 1.0f);
  for (int b = 0; b < 50; ++b) e.Render(knobs.data(), l, r, 24, 60.0f);
  e.NoteOff();
  e.Init();
  EXPECT_EQ(e.part(), part);
  EXPECT_EQ(e.samples_pulled(), 0);
  for (int b = 0; b < 5; ++b) e.Render(knobs.data(), l, r, 24, 60.0f);
  EXPECT_EQ(harness::FirstSoundFrame(std::span<const float>(l, 24)), -1);
}

double SideOverMid(const harness::Recording& r) {
  std::vector<float> mid(14400), side(14400);
  for (size_t i = 0; i < mid.size(); ++i) {
    mid[i] = r.left[i] + r.right[i];
    side[i] = r.left[i] - r.right[i];
  }
  return harness::Rms(side) / harness::Rms(mid);
}

// The stereo image over SPACE, as side against mid over a note's first
// 300 ms: from the dry strike beside the object, through the widening
// object, to the reverb; and OMINOUS's own spread.
TEST(ElementsEngine, StereoWidthFollowsSpace) {
  struct Case {
    int model;
    float space;
    double side_over_mid;
  };
  const Case cases[] = {
      {0, 0.0f, 0.8571}, {0, 0.03f, 0.6238}, {0, 0.15f, 0.1225}, {0, 0.3f, 0.3066}, {0, 0.45f, 0.4976}, {3, 0.3f, 0.2598},
  };
  for (const Case& c : cases) {
    harness::ModulePlay play;
    play.knobs = {{kElementsModel, ModelKnob(c.model)}, {kElementsSpace, c.space}};
    play.velocity = 0.8f;
    play.blocks = 600;
    const double ratio = SideOverMid(harness::PlayModule(CreateElementsEngine, play));
    std::printf("[ width    ] elements model %d space %.2f side/mid %.4f\n", c.model, c.space, ratio);
    EXPECT_NEAR(ratio, c.side_over_mid, 0.03 * c.side_over_mid) << c.model << " " << c.space;
  }
}

// The space reverb's tail after a short strike on a quickly damped object:
// how far it falls from 0.4 s to 2 s after the note, longer as SPACE grows.
TEST(ElementsEngine, ReverbTailLengthFollowsSpace) {
  struct Case {
    float space;
    double fall_db;
  };
  for (const Case& c : {Case{0.35f, 29.22}, Case{0.45f, 15.52}, Case{0.6f, 9.11}}) {
    harness::ModulePlay play = Play(0, kStrike);
    play.knobs.push_back({kElementsDamping, 0.0f});
    play.knobs[4] = {kElementsSpace, c.space};
    play.note_on_block = 0;
    play.note_off_block = 100;
    play.blocks = 4200;
    const harness::Recording r = harness::PlayModule(CreateElementsEngine, play);
    const auto level_db = [&r](int first_block) {
      const double pl = harness::Rms(Stretch(r.left, first_block, 200)), pr = harness::Rms(Stretch(r.right, first_block, 200));
      return 10.0 * std::log10(0.5 * (pl * pl + pr * pr) + 1e-30);
    };
    const double fall = level_db(800) - level_db(4000);
    std::printf("[ tail     ] space %.2f: falls %.2f dB from 0.4 s to 2 s\n", c.space, fall);
    EXPECT_NEAR(fall, c.fall_db, 0.5) << c.space;
  }
}

TEST(ElementsEngine, SpaceWidensTheStereoImage) {
  auto side_ratio = [](float space) {
    harness::ModulePlay play = Play(0, kStrike);
    play.knobs.back().second = space;
    const harness::Recording r = harness::PlayModule(CreateElementsEngine, play);
    std::vector<float> mid(r.left.size()), side(r.left.size());
    for (size_t i = 0; i < r.left.size(); ++i) {
      mid[i] = r.left[i] + r.right[i];
      side[i] = r.left[i] - r.right[i];
    }
    return harness::Rms(side) / harness::Rms(mid);
  };
  EXPECT_GT(side_ratio(0.4f), 0.2f);
  EXPECT_GT(side_ratio(0.4f), side_ratio(0.1f));
}

}  // namespace
}  // namespace fent
