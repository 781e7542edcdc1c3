#include "modules/stages/StagesEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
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

// Fraction of the power, in dB, that lies away from the harmonics of hz:
// what a waveform folds back below half the rate when its corners are not
// smoothed. 8192 samples under a four-term Blackman-Harris window.
double AliasedPowerDb(std::span<const float> x, double hz) {
  constexpr size_t n = 8192;
  const std::span<const float> tail = x.last(n);
  std::vector<std::complex<double>> a(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = 2.0 * std::numbers::pi * static_cast<double>(i) / n;
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = static_cast<double>(tail[i]) * w;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {  // radix-2 FFT
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t length = 2; length <= n; length <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(length));
    for (size_t i = 0; i < n; i += length) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < length / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + length / 2] * w;
        a[i + k] = u + v;
        a[i + k + length / 2] = u - v;
      }
    }
  }
  const double bin_hz = harness::kRackRate / static_cast<double>(n);
  double total = 0.0, aliased = 0.0;
  for (size_t k = 8; k < n / 2; ++k) {
    const double power = std::norm(a[k]);
    const double hz_k = static_cast<double>(k) * bin_hz;
    const double harmonic = std::round(hz_k / hz);
    total += power;
    if (harmonic < 1.0 || std::fabs(hz_k - harmonic * hz) > 8.0 * bin_hz) aliased += power;
  }
  return 10.0 * std::log10(aliased / total + 1e-30);
}

TEST(StagesEngine, SmoothedCornersKeepEachWaveFreeOfFoldedPartials) {
  // A 1.9 kHz fundamental alone: a wave with bare steps or corners folds
  // its upper harmonics back between the true ones. The corrections at
  // each step and at the triangle's corners hold that 14 dB or more below
  // the bare wave (measured: triangle -55 dB against -40 bare, -46 with a
  // wrong corner constant; square -29 against -15; saw -28.5 against -13;
  // pulse 75 -28; pulse 90 -23).
  struct Case {
    float wave;
    const char* name;
    double max_aliased_db;
  };
  const Case cases[] = {
      {0.0f, "sine", -80.0},   {0.2f, "triangle", -50.0}, {0.4f, "square", -25.0},
      {0.6f, "saw", -25.0},    {0.8f, "pulse 75", -24.0}, {1.0f, "pulse 90", -20.0},
  };
  const float pitch = 94.3f;
  for (const Case& c : cases) {
    ModulePlay play = FundamentalOnly();
    play.knobs.push_back({kStagesFundamentalWave, c.wave});
    play.pitch = pitch;
    play.blocks = 600;
    const Recording r = harness::PlayModule(CreateStagesEngine, play);
    const double db = AliasedPowerDb(r.left, harness::NoteHz(pitch));
    EXPECT_LT(db, c.max_aliased_db) << c.name;
  }
}

TEST(StagesEngine, ALevelGlidesAFifthOfTheWayEachCallAndRampsWithinIt) {
  // Partial 2 (an octave up) turned from 0 to full at call 400. Against a
  // render where it stays off and one where it was always on, what it adds
  // is its amplitude over its settled amplitude: the level closes a fifth of
  // its distance each call (0.99 * (1 - 0.8^k) after k calls), the amplitude
  // is the level squared and moves linearly sample by sample within the
  // call, so the change has no step. Both paths: sine partials run side by
  // side, the square one partial at a time.
  constexpr int kStep = 400;
  for (float wave : {0.0f, 0.4f}) {
    auto render = [wave](float before, float after) {
      ModulePlay play = FundamentalOnly();
      play.knobs.push_back({kStagesRatio2, 0.4f});  // ratio 2
      play.knobs.push_back({kStagesPartialWave, wave});
      play.blocks = kStep + 12;
      play.automation = [before, after](int block, std::vector<float>& knobs, float&) {
        knobs[kStagesLevel2] = block < kStep ? before : after;
      };
      return harness::PlayModule(CreateStagesEngine, play);
    };
    const Recording off = render(0.0f, 0.0f), on = render(1.0f, 1.0f), turned = render(0.0f, 1.0f);
    const float settled = 0.99f * 0.99f;
    float from = 0.0f;
    int checked = 0;
    for (int k = 1; k <= 12; ++k) {
      const float level = 0.99f * (1.0f - std::pow(0.8f, static_cast<float>(k)));
      const float to = level * level;
      for (int j = 0; j < 24; ++j) {
        const size_t i = static_cast<size_t>((kStep + k - 1) * 24 + j);
        const float full = on.left[i] - off.left[i];
        if (std::fabs(full) < 0.05f) continue;
        const float expected = (from + (to - from) * static_cast<float>(j + 1) / 24.0f) / settled;
        ASSERT_NEAR((turned.left[i] - off.left[i]) / full, expected, 2e-3f)
            << "wave " << wave << ", call " << k << ", sample " << j;
        ++checked;
      }
      from = to;
    }
    EXPECT_GT(checked, 100) << wave;
  }
}

// Each wave on all six partials at the default knobs, the way the level
// table plays it.
ModulePlay DefaultWith(float wave, float pitch, int blocks) {
  ModulePlay play;
  play.knobs = {{kStagesFundamentalWave, wave}, {kStagesPartialWave, wave}};
  play.pitch = pitch;
  play.note = static_cast<int>(pitch);
  play.velocity = 0.8f;
  play.blocks = blocks;
  return play;
}

TEST(StagesEngine, EveryWaveAtDefaultKnobsIsInTuneFromNote36To84) {
  for (float wave : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f}) {
    for (float pitch : {36.0f, 48.0f, 60.0f, 72.0f, 84.0f}) {
      const Recording r = harness::PlayModule(CreateStagesEngine, DefaultWith(wave, pitch, 1000));
      EXPECT_NEAR(harness::Cents(harness::PitchHz(r.left), harness::NoteHz(pitch)), 0.0, 10.0)
          << wave << " " << pitch;
    }
  }
}

TEST(StagesEngine, EveryPairOfWavesStaysWithinFullScaleDcIncluded) {
  // The pulses sit mostly low: PULSE 90 everywhere carries -0.36 of DC
  // (the rack takes it off each voice), yet with its swing it stays well
  // inside full scale; so does every other pair of waves.
  for (int w1 = 0; w1 < 6; ++w1) {
    for (int w2 = 0; w2 < 6; ++w2) {
      for (float pitch : {36.0f, 84.0f}) {
        ModulePlay play = DefaultWith(static_cast<float>(w1) / 5.0f, pitch, 600);
        play.knobs[1].second = static_cast<float>(w2) / 5.0f;
        const Recording r = harness::PlayModule(CreateStagesEngine, play);
        double dc = 0.0;
        for (float x : r.left) dc += x;
        dc /= static_cast<double>(r.left.size());
        EXPECT_LT(harness::Peak(r.left), 0.6f) << w1 << " " << w2 << " " << pitch;
        EXPECT_LT(std::fabs(dc), 0.4) << w1 << " " << w2 << " " << pitch;
      }
    }
  }
}

// FUNDAMENTAL WAVE alone picks the fundamental's wave: with the partials
// silent, every PARTIAL WAVE leaves the sound as it is, and each of the six
// waves shows its own figures (crest factor, offset, jumps).
TEST(StagesEngine, FundamentalWaveSetsTheFundamentalWhateverThePartialWave) {
  struct Case {
    const char* name;
    float crest;      // peak / RMS
    float offset;     // |mean| / peak
    bool jumps;       // a sample step of more than half the peak each cycle
  };
  const Case cases[] = {
      {"SINE", 1.414f, 0.0f, false},  {"TRIANGLE", 1.732f, 0.0f, false},
      {"SQUARE", 1.0f, 0.0f, true},   {"SAW", 1.732f, 0.0f, true},
      {"PULSE 75", 1.0f, 0.5f, true}, {"PULSE 90", 1.0f, 0.8f, true},
  };
  for (int w1 = 0; w1 < 6; ++w1) {
    const Case& c = cases[w1];
    Recording reference;
    for (int w2 = 0; w2 < 6; ++w2) {
      ModulePlay play = FundamentalOnly();
      play.blocks = 200;
      play.pitch = 46.50637f;  // 120 Hz: the tail holds six whole cycles
      play.knobs.push_back({kStagesFundamentalWave, static_cast<float>(w1) / 5.0f});
      play.knobs.push_back({kStagesPartialWave, static_cast<float>(w2) / 5.0f});
      const Recording r = harness::PlayModule(CreateStagesEngine, play);
      const std::span<const float> x = Tail(r, 2400);
      const float peak = harness::Peak(x);
      double mean = 0.0;
      float jump = 0.0f;
      for (size_t i = 0; i < x.size(); ++i) {
        mean += x[i];
        if (i > 0) jump = std::max(jump, std::fabs(x[i] - x[i - 1]));
      }
      mean /= static_cast<double>(x.size());
      EXPECT_NEAR(peak / harness::Rms(x), c.crest, 0.08f) << c.name << " with wave " << w2;
      EXPECT_NEAR(std::fabs(mean) / peak, c.offset, 0.05) << c.name << " with wave " << w2;
      EXPECT_EQ(jump > 0.5f * peak, c.jumps) << c.name << " with wave " << w2;
      if (w2 == 0) {
        reference = r;
        continue;
      }
      float worst = 0.0f;
      for (size_t i = 0; i < r.left.size(); ++i)
        worst = std::max(worst, std::fabs(r.left[i] - reference.left[i]));
      EXPECT_LT(worst, 1e-5f) << c.name << " with wave " << w2;
    }
  }
}

}  // namespace
}  // namespace fent
