#include "modules/rings/RingsEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float ModelKnob(int model) { return static_cast<float>(model) / 11.0f; }

harness::ModulePlay Pluck(int model, float pitch = 57.0f) {
  harness::ModulePlay play;
  play.knobs = {{kRingsModel, ModelKnob(model)}};
  play.pitch = pitch;
  play.note_on_block = 10;
  play.blocks = 1000;  // half a second
  return play;
}

TEST(RingsEngine, DescribesItself) {
  std::unique_ptr<Engine> e(CreateRingsEngine());
  EXPECT_STREQ(e->Name(), "RINGS");
  EXPECT_STREQ(e->Subtitle(), "RESONATOR");
  EXPECT_EQ(e->Identity().colour, 0xC77DFFu);
  EXPECT_STREQ(e->Identity().id, "rings");
  EXPECT_FALSE(e->UsesAmpEnvelope());
  ASSERT_EQ(e->ParamCount(), 8);
  EXPECT_STREQ(e->Params()[kRingsWidth].name, "ODD/EVEN");
  EXPECT_STREQ(e->Params()[kRingsWidth].short_name, "WIDTH");
  EXPECT_EQ(ParamValueText(e->Params()[kRingsPolyphony], e->Params()[kRingsPolyphony].default_value), "2");
  const std::string help = e->Help();
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 8);
  EXPECT_EQ(help.substr(help.rfind('\n') + 1), "|LAST MODEL: DISASTROUS PEACE");
}

TEST(RingsEngine, KnobsPickModelAndPolyphony) {
  struct ModelCase {
    float knob;
    const char* name;
  };
  std::unique_ptr<Engine> e(CreateRingsEngine());
  for (const ModelCase& c : {ModelCase{0.0f, "MODAL"}, ModelCase{0.5f, "DP FORMANT"},
                             ModelCase{0.4545f, "STRING+VERB"}, ModelCase{1.0f, "DP REVERB 2"},
                             ModelCase{-3.0f, "MODAL"}, ModelCase{7.0f, "DP REVERB 2"},
                             ModelCase{kNaN, "MODAL"}}) {
    float knobs[kRingsParamCount] = {c.knob};
    EXPECT_EQ(e->DisplayText(knobs), c.name) << c.knob;
  }
  struct PolyCase {
    float knob;
    int voices;
  };
  for (const PolyCase& c : {PolyCase{0.0f, 1}, PolyCase{0.24f, 1}, PolyCase{0.25f, 2}, PolyCase{0.5f, 2},
                            PolyCase{0.75f, 4}, PolyCase{1.0f, 4}, PolyCase{9.0f, 4}}) {
    EXPECT_EQ(RingsPolyphony(c.knob), c.voices) << c.knob;
  }
}

TEST(RingsEngine, EveryModelIsSilentUntilStrummedThenRingsAtThePlayedPitch) {
  // Settings where each model's lowest strong partial is a known interval
  // from the played note: the chord models sound their lowest chord note.
  struct Case {
    int model;
    std::vector<std::pair<int, float>> knobs;
    double interval;  // semitones from the played note
    double cents;     // tolerance
    // Of the strongest partial, the least a partial needs to count: the
    // quantized chord's lowest string sounds only by sympathy.
    double strength = 0.1;
  };
  const Case cases[] = {
      {0, {}, 0, 5},
      {1, {{kRingsStructure, 0.0f}, {kRingsPolyphony, 0.0f}}, 0, 15},
      {2, {}, 0, 5},
      {3, {{kRingsStructure, 61.0f / 128.0f}, {kRingsBrightness, 0.3f}}, 0, 5},
      {4, {{kRingsStructure, 0.0f}, {kRingsPolyphony, 0.0f}}, -12, 15, 0.05},
      {5, {}, 0, 5},
      {6, {{kRingsStructure, 0.45f}}, 12, 10},
      {7, {{kRingsStructure, 0.45f}}, -12, 10},
      {8, {}, -12, 10},
      {9, {{kRingsStructure, 0.45f}}, 0, 10},
      {10, {}, -12, 10},
      {11, {}, -12, 10},
  };
  for (const Case& c : cases) {
    harness::ModulePlay play = Pluck(c.model);
    play.knobs.insert(play.knobs.end(), c.knobs.begin(), c.knobs.end());
    const harness::Recording r = harness::PlayModule(CreateRingsEngine, play);
    EXPECT_EQ(harness::FirstSoundFrame(std::span<const float>(r.left.data(), 10 * 24)), -1) << c.model;
    const harness::Listening l = harness::Listen(r.left);
    EXPECT_TRUE(l.finite) << c.model;
    EXPECT_GT(l.peak, 0.02f) << c.model;
    EXPECT_LT(l.peak, 1.0f) << c.model;
    const double hz = harness::PitchHz(r.left, harness::kRackRate, 20.0, c.strength);
    EXPECT_NEAR(harness::Cents(hz, harness::NoteHz(57.0 + c.interval)), 0.0, c.cents) << c.model << " at " << hz;
    EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(std::span(r.left).subspan(12 * 24)), 2.0f))
        << c.model;
  }
}

// The stiff strings (INHARM STRING, STRING+VERB) sound their fundamental at
// the played note at every STRUCTURE, low to high, while the partials above
// it stay inharmonic: the next partial sits well off the octave, where a
// string without stiffness (STRUCTURE 0.25) puts it on the octave.
TEST(RingsEngine, StiffStringsPlayTheirFundamentalInTuneAndKeepTheirPartialsInharmonic) {
  const auto second_partial_cents = [](std::span<const float> held, double f0) {
    return harness::Cents(harness::PitchHz(held, harness::kRackRate, 1.5 * f0, 0.05), 2.0 * f0);
  };
  for (int model : {2, 5}) {
    for (float structure : {0.25f, 0.3f, 0.45f, 0.6f, 0.9f}) {
      for (int note : {36, 60, 84}) {
        if (structure == 0.25f && note != 60) continue;
        harness::ModulePlay play = Pluck(model, static_cast<float>(note));
        play.knobs.push_back({kRingsStructure, structure});
        play.note = note;
        play.velocity = 0.8f;
        play.blocks = 10 + 100 + 683;
        const harness::Recording r = harness::PlayModule(CreateRingsEngine, play);
        const std::span<const float> held = std::span<const float>(r.left).subspan(110 * 24, 16384);
        const double f0 = harness::PitchHz(held);
        const std::string what = "model " + std::to_string(model) + " structure " + std::to_string(structure) +
                                 " note " + std::to_string(note);
        EXPECT_NEAR(harness::Cents(f0, harness::NoteHz(note)), 0.0, 5.0) << what << " at " << f0;
        if (note != 60) continue;
        const double off_octave = std::fabs(second_partial_cents(held, f0));
        if (structure == 0.25f) {
          // (the reverb's moving taps blur STRING+VERB's partials a little)
          EXPECT_LT(off_octave, model == 2 ? 3.0 : 30.0) << what;
        } else if (structure > 0.4f) {
          EXPECT_GT(off_octave, 50.0) << what;
        }
      }
    }
  }
}

// What a listener hears of a note in stereo: the power of both outputs
// over the first 300 ms, in dB of full scale.
double StereoLevelDb(const harness::Recording& r) {
  const std::span<const float> l = std::span<const float>(r.left).first(14400);
  const std::span<const float> rr = std::span<const float>(r.right).first(14400);
  const double pl = harness::Rms(l), pr = harness::Rms(rr);
  return 10.0 * std::log10(0.5 * (pl * pl + pr * pr) + 1e-30);
}

// Every model at default knobs, note 60, velocity 0.8: its level (a tenth
// more or less of a model's output gain shows), and every model within
// 9 dB of the module's median.
TEST(RingsEngine, EveryModelsLevelAtNoteSixty) {
  // With the module's 3 dB output trim.
  const double expected[kRingsModelCount] = {-21.2, -15.3, -27.7, -14.0, -23.7, -28.3,
                                             -16.0, -22.0, -22.1, -17.3, -22.9, -22.1};
  std::vector<double> levels;
  for (int model = 0; model < kRingsModelCount; ++model) {
    harness::ModulePlay play;
    play.knobs = {{kRingsModel, ModelKnob(model)}};
    play.velocity = 0.8f;
    play.blocks = 600;
    const double level = StereoLevelDb(harness::PlayModule(CreateRingsEngine, play));
    std::printf("[ level    ] rings %-12s %6.1f dB\n", kRingsModelNames[model], level);
    EXPECT_NEAR(level, expected[model], 0.4) << kRingsModelNames[model];
    levels.push_back(level);
  }
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  const double median = 0.5 * (sorted[5] + sorted[6]);
  for (int model = 0; model < kRingsModelCount; ++model) {
    EXPECT_LT(std::fabs(levels[model] - median), 9.0) << kRingsModelNames[model];
  }
}

TEST(RingsEngine, StruckModelsDieAwayAndHighDampingRingsOn) {
  // Late level against early level of one note, for short and long damping.
  for (int model : {0, 2, 3}) {
    for (float damping : {0.2f, 0.9995f}) {
      harness::ModulePlay play = Pluck(model);
      play.knobs.push_back({kRingsDamping, damping});
      play.blocks = 2000;
      const harness::Recording r = harness::PlayModule(CreateRingsEngine, play);
      const float early = harness::Rms(std::span<const float>(r.left).subspan(300, 4800));
      const float late = harness::Rms(std::span<const float>(r.left).subspan(r.left.size() - 4800));
      if (damping < 0.5f) {
        EXPECT_LT(late, 0.05f * early) << model;
      } else {
        EXPECT_GT(late, 0.3f * early) << model;
      }
    }
  }
}

TEST(RingsEngine, VelocityScalesTheLevelAndZeroStillStrums) {
  auto peak_at = [](float velocity) {
    harness::ModulePlay play = Pluck(0);
    play.velocity = velocity;
    return harness::Peak(harness::PlayModule(CreateRingsEngine, play).left);
  };
  const float full = peak_at(1.0f);
  EXPECT_NEAR(peak_at(0.0f) / full, 0.4f, 0.01f);
  EXPECT_NEAR(peak_at(0.5f) / full, 0.7f, 0.01f);
}

TEST(RingsEngine, OddEvenZeroIsMonoAndFullWidthSeparatesTheOutputs) {
  harness::ModulePlay play = Pluck(0);
  play.knobs.push_back({kRingsWidth, 0.0f});
  const harness::Recording mono = harness::PlayModule(CreateRingsEngine, play);
  EXPECT_EQ(mono.left, mono.right);
  play.knobs.back().second = 1.0f;
  const harness::Recording wide = harness::PlayModule(CreateRingsEngine, play);
  float difference = 0.0f;
  for (size_t i = 0; i < wide.left.size(); ++i) {
    difference = std::max(difference, std::fabs(wide.left[i] - wide.right[i]));
    // mid of the wide output is the mono output
    ASSERT_NEAR(0.5f * (wide.left[i] + wide.right[i]), mono.left[i], 1e-5f);
  }
  EXPECT_GT(difference, 0.01f);
}

// The stereo spread of the odd and even voices over ODD/EVEN, as side
// against mid over a note's first 300 ms, for a resonator and a
// string-synth model.
TEST(RingsEngine, StereoWidthFollowsOddEven) {
  struct Case {
    int model;
    float width;
    double side_over_mid;
  };
  const Case cases[] = {
      {0, 0.25f, 0.25}, {0, 0.5f, 0.5}, {0, 1.0f, 1.0}, {7, 0.5f, 0.5325}, {7, 1.0f, 1.0651},
  };
  for (const Case& c : cases) {
    harness::ModulePlay play;
    play.knobs = {{kRingsModel, ModelKnob(c.model)}, {kRingsWidth, c.width}};
    play.velocity = 0.8f;
    play.blocks = 600;
    const harness::Recording r = harness::PlayModule(CreateRingsEngine, play);
    std::vector<float> mid(14400), side(14400);
    for (size_t i = 0; i < mid.size(); ++i) {
      mid[i] = r.left[i] + r.right[i];
      side[i] = r.left[i] - r.right[i];
    }
    const double ratio = harness::Rms(side) / harness::Rms(mid);
    std::printf("[ width    ] rings model %d width %.2f side/mid %.4f\n", c.model, c.width, ratio);
    EXPECT_NEAR(ratio, c.side_over_mid, 0.03 * c.side_over_mid) << c.model << " " << c.width;
  }
}

// FM VOICE: POSITION sets the operator feedback, frequency feedback below
// the middle and phase feedback above it; both brighten the note.
TEST(RingsEngine, FmVoiceBrightnessAgainstFeedback) {
  struct Case {
    float position, brightness;
    double centroid_hz;
  };
  const Case cases[] = {{0.0f, 0.55f, 2232.3}, {0.2f, 0.55f, 2125.0}, {0.5f, 0.55f, 1888.8},
                        {0.8f, 0.55f, 3632.3}, {1.0f, 0.55f, 7100.6}, {0.0f, 0.3f, 840.0}};
  for (const Case& c : cases) {
    harness::ModulePlay play = Pluck(3);
    play.knobs.push_back({kRingsPosition, c.position});
    play.knobs.push_back({kRingsBrightness, c.brightness});
    play.knobs.push_back({kRingsDamping, 0.8f});
    play.blocks = 10 + 20 + 342;
    const harness::Recording r = harness::PlayModule(CreateRingsEngine, play);
    const double centroid = harness::SpectralCentroidHz(std::span<const float>(r.left).subspan(30 * 24, 8192));
    std::printf("[ fm       ] position %.2f brightness %.2f: centroid %7.1f Hz\n", c.position, c.brightness, centroid);
    EXPECT_NEAR(centroid, c.centroid_hz, 0.02 * c.centroid_hz) << c.position << " " << c.brightness;
  }
}

// STRING+VERB: how far a plucked note with its reverb falls from 0.4 s to
// 2 s, for a short and a long DAMPING (which sets the reverb time too).
TEST(RingsEngine, StringAndReverbTailLengthFollowsDamping) {
  struct Case {
    float damping;
    double fall_db;
  };
  for (const Case& c : {Case{0.4f, 23.40}, Case{0.7f, 11.41}}) {
    harness::ModulePlay play = Pluck(5, 60.0f);
    play.knobs.push_back({kRingsDamping, c.damping});
    play.note_on_block = 0;
    play.blocks = 4200;
    const harness::Recording r = harness::PlayModule(CreateRingsEngine, play);
    const auto level_db = [&r](int first_block) {
      const double pl = harness::Rms(std::span<const float>(r.left).subspan(first_block * 24, 4800));
      const double pr = harness::Rms(std::span<const float>(r.right).subspan(first_block * 24, 4800));
      return 10.0 * std::log10(0.5 * (pl * pl + pr * pr) + 1e-30);
    };
    const double fall = level_db(800) - level_db(4000);
    std::printf("[ tail     ] string+verb damping %.2f: falls %.2f dB from 0.4 s to 2 s\n", c.damping, fall);
    EXPECT_NEAR(fall, c.fall_db, 0.5) << c.damping;
  }
}

TEST(RingsEngine, StaysBoundedAndFiniteAtEveryKnobExtreme) {
  for (int model = 0; model < kRingsModelCount; ++model) {
    for (float extreme : {0.0f, 1.0f, kNaN}) {
      harness::ModulePlay play;
      for (int k = 1; k < kRingsParamCount; ++k) play.knobs.push_back({k, extreme});
      play.knobs.push_back({kRingsModel, ModelKnob(model)});
      play.knobs.push_back({kRingsPolyphony, 1.0f});
      play.blocks = 300;
      play.note_on_block = 2;
      // Strum again and again, from the lowest to the highest pitches.
      play.automation = [](int block, std::vector<float>&, float& pitch) {
        pitch = block % 2 ? -30.0f : 160.0f;
      };
      const harness::Recording r = harness::PlayModule(
          [] {
            struct Restrum : RingsEngine {
              int calls = 0;
              void Render(const float* p, float* l, float* r, int n, float pitch) override {
                if (++calls % 25 == 0) NoteOn(60, 1.0f);
                RingsEngine::Render(p, l, r, n, pitch);
              }
            };
            return static_cast<Engine*>(new Restrum());
          },
          play);
      EXPECT_TRUE(harness::AllFinite(r.left) && harness::AllFinite(r.right)) << model << " " << extreme;
      EXPECT_LE(harness::Peak(r.left), 1.5f) << model << " " << extreme;
      EXPECT_LE(harness::Peak(r.right), 1.5f) << model << " " << extreme;
    }
  }
}

TEST(RingsEngine, SamePlayGivesTheSameSound) {
  for (int model : {1, 2, 5}) {  // the models that draw noise
    const harness::ModulePlay play = Pluck(model);
    EXPECT_TRUE(harness::Identical(harness::PlayModule(CreateRingsEngine, play),
                                   harness::PlayModule(CreateRingsEngine, play)))
        << model;
  }
}

TEST(RingsEngine, PolyphonyRoundTripSpreadsTheNewVoicesAboveVoiceZero) {
  RingsEngine e;
  e.Init();
  std::vector<float> knobs = harness::DefaultKnobs(e);
  float l[24], r[24];
  knobs[kRingsPolyphony] = 1.0f;
  e.Render(knobs.data(), l, r, 24, 60.0f);
  knobs[kRingsPolyphony] = 0.0f;
  e.Render(knobs.data(), l, r, 24, 60.0f);
  EXPECT_EQ(e.part().polyphony(), 1);
  const float base = e.part().voice_note(0);
  knobs[kRingsPolyphony] = 1.0f;
  e.Render(knobs.data(), l, r, 24, 60.0f);
  EXPECT_EQ(e.part().polyphony(), 4);
  EXPECT_EQ(e.string_synth().voice_count(), 4);
  for (int v = 1; v < 4; ++v) EXPECT_NEAR(e.part().voice_note(v), base + 0.05f * v, 1e-5f) << v;
}

TEST(RingsEngine, SecondInitStartsBothPartsAtTheKnobsPolyphony) {
  RingsEngine e;
  e.Init();
  std::vector<float> knobs = harness::DefaultKnobs(e);
  knobs[kRingsPolyphony] = 1.0f;
  float l[24], r[24];
  e.Render(knobs.data(), l, r, 24, 60.0f);
  e.Init();
  e.Render(knobs.data(), l, r, 24, 60.0f);
  EXPECT_EQ(e.part().polyphony(), 4);
  EXPECT_EQ(e.string_synth().voice_count(), 4);
}

TEST(RingsEngine, EffectMemoryIsClearedOnlyWhenTheEffectFamilyChanges) {
  // Play the chorus until its line is full, then switch models for one
  // block: the ensemble (same family) keeps the line, the reverb starts
  // from a cleared memory that holds only the block it just wrote.
  auto samples_kept_after_switch = [](int to_model) {
    RingsEngine e;
    e.Init();
    std::vector<float> knobs = harness::DefaultKnobs(e);
    knobs[kRingsModel] = ModelKnob(7);
    float l[24], r[24];
    e.NoteOn(60, 1.0f);
    for (int b = 0; b < 200; ++b) e.Render(knobs.data(), l, r, 24, 60.0f);
    knobs[kRingsModel] = ModelKnob(to_model);
    e.Render(knobs.data(), l, r, 24, 60.0f);
    const int16_t* m = e.reverb_memory();
    return static_cast<int>(std::count_if(m, m + rings::RingsReverb::kSize, [](int16_t v) { return v != 0; }));
  };
  EXPECT_GT(samples_kept_after_switch(10), 1500);
  EXPECT_LT(samples_kept_after_switch(8), 400);
}

}  // namespace
}  // namespace fent
