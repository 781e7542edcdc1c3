#include "modules/tides/TidesEngine.h"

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

using harness::ModulePlay;
using harness::Recording;

std::span<const float> Tail(const std::vector<float>& x, size_t n) {
  return std::span<const float>(x).subspan(x.size() - n);
}

float ListValue(int index, int count) { return static_cast<float>(index) / static_cast<float>(count - 1); }

TEST(TidesEngine, DescribesItself) {
  std::unique_ptr<Engine> e(CreateTidesEngine());
  EXPECT_STREQ(e->Name(), "TIDES");
  EXPECT_STREQ(e->Subtitle(), "TIDAL MODULATOR 2");
  EXPECT_STREQ(e->Description(), "FOUR LINKED SLOPES AT AUDIO RATE:\nPHASE, SPREAD, SPLIT AND GATE");
  EXPECT_EQ(e->Identity().colour, 0x4DD2FFu);
  EXPECT_STREQ(e->Identity().id, "tides");
  EXPECT_TRUE(e->UsesAmpEnvelope());
  EXPECT_EQ(e->SubtrackCount(), 0);
  ASSERT_EQ(e->ParamCount(), 9);
  EXPECT_EQ(ParamValueText(e->Params()[kTidesOutputs], e->Params()[kTidesOutputs].default_value),
            "1+3 / 2+4");
  EXPECT_EQ(e->Params()[kTidesOutputMode].default_value, 2.0f / 3.0f);
  const std::string help = e->Help();
  EXPECT_EQ(help.substr(help.rfind('\n') + 1), "|AT AUDIO RATE TIDES IS A RICH VCO");
}

TEST(TidesEngine, DisplayTextNamesOutputAndRampModes) {
  struct Case {
    float ramp, output;
    const char* text;
  };
  const Case cases[] = {
      {0.5f, 2.0f / 3.0f, "PHASE / LOOPING"}, {0.0f, 0.0f, "GATES / AD"},
      {1.0f, 1.0f, "FREQUENCY / AR"},         {0.76f, 0.4f, "AMPLITUDE / AR"},
      {-1.0f, 9.0f, "FREQUENCY / AD"},
      {std::numeric_limits<float>::quiet_NaN(), 0.2f, "AMPLITUDE / AD"},
  };
  std::unique_ptr<Engine> e(CreateTidesEngine());
  std::vector<float> knobs = harness::DefaultKnobs(*e);
  EXPECT_EQ(e->DisplayText(knobs.data()), "PHASE / LOOPING");
  for (const Case& c : cases) {
    knobs[kTidesRampMode] = c.ramp;
    knobs[kTidesOutputMode] = c.output;
    EXPECT_EQ(e->DisplayText(knobs.data()), c.text);
  }
}

// Every output mode in LOOPING plays the note; TUNE and FINE move it.
TEST(TidesEngine, LoopingPlaysTheNoteInEveryOutputMode) {
  struct Case {
    int output_mode;
    int outputs;
    float tune, fine;
    double semitones;
  };
  const Case cases[] = {
      {0, 0, 0.5f, 0.5f, 0.0},  {1, 5, 0.5f, 0.5f, 0.0},  {2, 4, 0.5f, 0.5f, 0.0},
      {3, 0, 0.5f, 0.5f, 0.0},  {2, 0, 0.75f, 0.5f, 12.0}, {2, 0, 0.0f, 0.5f, -24.0},
      {2, 0, 0.5f, 1.0f, 0.5},
  };
  for (const Case& c : cases) {
    ModulePlay play;
    play.blocks = 1000;
    play.knobs = {{kTidesOutputMode, ListValue(c.output_mode, 4)},
                  {kTidesOutputs, ListValue(c.outputs, 6)},
                  {kTidesTune, c.tune},
                  {kTidesFine, c.fine}};
    const Recording r = harness::PlayModule(CreateTidesEngine, play);
    const harness::Listening l = harness::Listen(Tail(r.left, 16384));
    EXPECT_TRUE(l.finite);
    EXPECT_GT(l.rms, 0.05f) << c.output_mode;
    EXPECT_LT(l.peak, 1.4f) << c.output_mode;
    EXPECT_NEAR(harness::Cents(l.pitch_hz, harness::NoteHz(60.0 + c.semitones)), 0.0, 3.0)
        << c.output_mode << " " << c.tune << " " << c.fine;
    EXPECT_TRUE(harness::NoEdgeClicks(l.edges)) << c.output_mode;
  }
}

TEST(TidesEngine, SmoothnessDarkensBelowTheMiddleAndFoldsAboveIt) {
  auto brightness = [](float smoothness) {
    ModulePlay play;
    play.blocks = 800;
    play.pitch = 48.0f;
    play.knobs = {{kTidesSmoothness, smoothness}, {kTidesOutputs, 0.0f}};
    const Recording r = harness::PlayModule(CreateTidesEngine, play);
    if (smoothness <= 0.5f) {  // full folding buries the fundamental under its folds
      EXPECT_NEAR(harness::Cents(harness::PitchHz(Tail(r.left, 16384)), harness::NoteHz(48.0)),
                  0.0, 3.0)
          << smoothness;
    }
    return harness::SpectralCentroidHz(Tail(r.left, 16384));
  };
  const double dark = brightness(0.0f), plain = brightness(0.5f), folded = brightness(1.0f);
  EXPECT_LT(dark, 0.8 * plain);
  EXPECT_GT(folded, 1.5 * plain);
}

TEST(TidesEngine, OutputsChoosesChannelsAndPairs) {
  // PHASE mode with SHIFT spreads the copies in phase: the pair choice gives
  // different left and right, the single outputs the same on both.
  auto play_outputs = [](int outputs) {
    ModulePlay play;
    play.blocks = 200;
    play.knobs = {{kTidesOutputs, ListValue(outputs, 6)}, {kTidesShift, 0.9f}};
    return harness::PlayModule(CreateTidesEngine, play);
  };
  const Recording pair = play_outputs(4);
  EXPECT_NE(pair.left, pair.right);
  for (int o : {0, 1, 2, 3, 5}) {
    const Recording r = play_outputs(o);
    EXPECT_EQ(r.left, r.right) << o;
  }
  EXPECT_NE(play_outputs(0).left, play_outputs(1).left);
}

TEST(TidesEngine, GateFlagsFollowNotesFrameByFrame) {
  TidesEngine e;
  e.Init();
  std::vector<float> knobs = harness::DefaultKnobs(e);
  float l[1], r[1];
  auto frame = [&] {
    e.Render(knobs.data(), l, r, 1, 60.0f);
    return e.last_gate_flags();
  };
  EXPECT_EQ(frame(), 0);
  e.NoteOn(60, 1.0f);
  EXPECT_EQ(frame(), 0) << "a first note starts with a low frame";
  EXPECT_EQ(frame(), 3);
  EXPECT_EQ(frame(), 1);
  e.NoteOn(62, 1.0f);
  EXPECT_EQ(frame(), 4) << "a note over a held one falls first";
  EXPECT_EQ(frame(), 3);
  e.NoteOff();
  EXPECT_EQ(frame(), 4);
  EXPECT_EQ(frame(), 0);
  e.NoteOff();
  EXPECT_EQ(frame(), 0);
  // A call of 0 frames writes nothing.
  float untouched = 7.0f;
  e.Render(knobs.data(), &untouched, &untouched, 0, 60.0f);
  EXPECT_EQ(untouched, 7.0f);
}

TEST(TidesEngine, AdSoundsOnceForEachNote) {
  ModulePlay play;
  play.blocks = 300;
  play.note_on_block = 100;
  play.knobs = {{kTidesRampMode, 0.0f}, {kTidesOutputs, 0.0f}, {kTidesTune, 0.0f}};
  const Recording r = harness::PlayModule(CreateTidesEngine, play);
  // The cycle a fresh generator starts in has ended long before the note;
  // the note plays one cycle of about 15 ms (note 36), then the slope rests.
  const size_t note = 100 * 24;
  EXPECT_LT(harness::Peak(std::span(r.left).subspan(note - 1200, 1200)), 1e-6f);
  EXPECT_GT(harness::Peak(std::span(r.left).subspan(note, 24 * 40)), 0.5f);
  EXPECT_LT(harness::Peak(std::span(r.left).subspan(note + 24 * 60)), 1e-6f);
}

TEST(TidesEngine, ArHoldsWhileTheNoteIsHeldAndReleasesAfter) {
  ModulePlay play;
  play.blocks = 200;
  play.note_on_block = 10;
  play.note_off_block = 100;
  play.knobs = {{kTidesRampMode, 1.0f}, {kTidesOutputs, 0.0f}};
  const Recording r = harness::PlayModule(CreateTidesEngine, play);
  EXPECT_LT(harness::Peak(std::span(r.left).first(240)), 1e-6f);
  // Held at the top: 8 * 0.1, within full scale.
  EXPECT_NEAR(r.left[24 * 90], 0.8f, 0.01f);
  EXPECT_NEAR(r.left[24 * 199], 0.0f, 1e-3f);
}

TEST(TidesEngine, ExtremePitchesAndBadKnobsStayFiniteAndBounded) {
  ModulePlay play;
  play.blocks = 300;
  play.knobs = {{kTidesSlope, std::numeric_limits<float>::quiet_NaN()},
                {kTidesSmoothness, 1.0f},
                {kTidesShape, std::numeric_limits<float>::infinity()}};
  play.automation = [](int block, std::vector<float>& knobs, float& pitch) {
    pitch = block < 100 ? 150.0f : block < 200 ? -80.0f : std::numeric_limits<float>::quiet_NaN();
    knobs[kTidesOutputMode] = static_cast<float>(block % 4) / 3.0f;
    knobs[kTidesRampMode] = static_cast<float>(block / 7 % 3) / 2.0f;
  };
  const Recording r = harness::PlayModule(CreateTidesEngine, play);
  EXPECT_TRUE(harness::AllFinite(r.left));
  EXPECT_TRUE(harness::AllFinite(r.right));
  EXPECT_LT(harness::Peak(r.left), 1.7f);
}

TEST(TidesEngine, SameKnobsGiveTheSameSound) {
  ModulePlay play;
  play.note_on_block = 3;
  play.knobs = {{kTidesSmoothness, 0.2f}, {kTidesShape, 0.8f}, {kTidesOutputMode, 1.0f}};
  EXPECT_TRUE(harness::Identical(harness::PlayModule(CreateTidesEngine, play),
                                 harness::PlayModule(CreateTidesEngine, play)));
}

// Off centre, SLOPE gives the looping wave's rise and fall their own lengths:
// the rise takes the share SLOPE of each cycle, on the plain triangle
// (GATES, output 2) and on the shaped copies (PHASE, output 1) alike.
TEST(TidesEngine, SlopeSetsTheShareOfEachCycleSpentRising) {
  struct Case {
    int output_mode, outputs;
    float slope;
  };
  const Case cases[] = {
      {0, 1, 0.1f}, {0, 1, 0.25f}, {0, 1, 0.5f}, {0, 1, 0.8f},
      {2, 0, 0.2f}, {2, 0, 0.7f},  {2, 0, 0.9f},
  };
  for (const Case& c : cases) {
    ModulePlay play;
    play.blocks = 800;
    play.pitch = 48.0f;  // about 367 samples a cycle
    play.knobs = {{kTidesOutputMode, ListValue(c.output_mode, 4)},
                  {kTidesOutputs, ListValue(c.outputs, 6)},
                  {kTidesSlope, c.slope}};
    const Recording r = harness::PlayModule(CreateTidesEngine, play);
    const std::span<const float> x = Tail(r.left, 16384);
    int rising = 0;
    for (size_t i = 1; i < x.size(); ++i) rising += x[i] > x[i - 1];
    const double share = static_cast<double>(rising) / static_cast<double>(x.size() - 1);
    EXPECT_NEAR(share, c.slope, 0.02) << c.output_mode << " " << c.slope;
    EXPECT_NEAR(harness::Cents(harness::PitchHz(x), harness::NoteHz(48.0)), 0.0, 3.0)
        << c.output_mode << " " << c.slope;
  }
}

// The pair choice puts outputs 1 and 3 on the left and 2 and 4 on the right,
// ALL mixes the four: each side is the mean of the single outputs it names.
TEST(TidesEngine, PairAndAllOutputsAreTheMeansOfTheSingleOutputs) {
  auto play_outputs = [](int outputs) {
    ModulePlay play;
    play.blocks = 100;
    play.knobs = {{kTidesOutputs, ListValue(outputs, 6)}, {kTidesShift, 0.9f}};
    return harness::PlayModule(CreateTidesEngine, play);
  };
  std::vector<Recording> single;
  for (int o = 0; o < 4; ++o) single.push_back(play_outputs(o));
  struct Case {
    int outputs;
    float left[4], right[4];  // weight of each single output on each side
  };
  const Case cases[] = {
      {4, {0.5f, 0.0f, 0.5f, 0.0f}, {0.0f, 0.5f, 0.0f, 0.5f}},
      {5, {0.25f, 0.25f, 0.25f, 0.25f}, {0.25f, 0.25f, 0.25f, 0.25f}},
  };
  for (const Case& c : cases) {
    const Recording r = play_outputs(c.outputs);
    ASSERT_EQ(r.left.size(), single[0].left.size());
    float worst_left = 0.0f, worst_right = 0.0f;
    for (size_t i = 0; i < r.left.size(); ++i) {
      float l = 0.0f, rr = 0.0f;
      for (int o = 0; o < 4; ++o) {
        l += c.left[o] * single[o].left[i];
        rr += c.right[o] * single[o].left[i];
      }
      worst_left = std::max(worst_left, std::fabs(r.left[i] - l));
      worst_right = std::max(worst_right, std::fabs(r.right[i] - rr));
    }
    EXPECT_LT(worst_left, 1e-5f) << c.outputs;
    EXPECT_LT(worst_right, 1e-5f) << c.outputs;
    EXPECT_GT(harness::Rms(r.left), 0.02f) << c.outputs;  // the spread copies partly cancel
  }
  // The four single outputs really differ, so the weights above are told apart.
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) EXPECT_NE(single[a].left, single[b].left) << a << " " << b;
}

// Renders frames of the module (24 at a time) onto left and right.
void Play(Engine& e, const std::vector<float>& knobs, float pitch, int frames,
          std::vector<float>& left, std::vector<float>& right) {
  for (int at = 0; at < frames; at += 24) {
    float l[24], r[24];
    e.Render(knobs.data(), l, r, 24, pitch);
    left.insert(left.end(), l, l + 24);
    right.insert(right.end(), r, r + 24);
  }
}

using harness::LargestStep;

// A note that restarts a looping cycle: the old slopes crossfade into the
// new cycle over a cycle of the note (2 to 20 ms), so wherever in the cycle
// the retrigger falls, the largest step stays within 1.5 times the steady
// sound's own; once the crossfade is over the output is exactly that of a
// voice whose first note came at the same moment (the restart is on time).
TEST(TidesEngine, LoopingRetriggerCrossfadesIntoTheRestartedCycle) {
  for (int note : {36, 60, 84}) {
    const float pitch = static_cast<float>(note);
    const int fade = TidesRetriggerFadeFrames(
        static_cast<float>(harness::NoteHz(note) / harness::kRackRate));
    float worst = 0.0f;
    for (int phase = 0; phase < 8; ++phase) {
      TidesEngine e;
      e.Init();
      const std::vector<float> knobs = harness::DefaultKnobs(e);
      std::vector<float> l, r;
      e.NoteOn(note, 0.8f);
      Play(e, knobs, pitch, 9600 + 24 * (1 + 5 * phase), l, r);
      const float own = std::max(LargestStep(l, 4800, 9600), LargestStep(r, 4800, 9600));
      const size_t at = l.size();
      e.NoteOn(note, 0.8f);
      Play(e, knobs, pitch, 2400, l, r);
      const float step = std::max(LargestStep(l, at - 1, at + fade + 48),
                                  LargestStep(r, at - 1, at + fade + 48));
      worst = std::max(worst, step / own);
      EXPECT_LE(step, 1.5f * own) << "note " << note << ", phase " << phase;

      TidesEngine first;  // free-running until its first note, at the same moment
      first.Init();
      std::vector<float> fl, fr;
      Play(first, knobs, pitch, static_cast<int>(at), fl, fr);
      first.NoteOn(note, 0.8f);
      Play(first, knobs, pitch, 2400, fl, fr);
      for (size_t i = at + fade + kTidesRestartFrames; i < l.size(); ++i) {
        ASSERT_NEAR(l[i], fl[i], 1e-5f) << "note " << note << ", frame " << i - at;
      }
    }
    std::printf("tides LOOPING note %d: retrigger step at most %.2f x the steady one\n", note,
                worst);
  }
}

// Below the middle SMOOTHNESS smooths with a cut-off that follows the note:
// the level holds within 2 dB of the unsmoothed one at every note, and the
// brightness (spectral centroid over the note's frequency) falls steadily
// toward the fundamental. The figures pin the cut-off and its curve.
TEST(TidesEngine, SmoothingFollowsTheNoteAndKeepsTheLevel) {
  struct Case {
    int note;
    float smoothness;
    double level_db;  // against SMOOTHNESS 0.5
    double centroid;  // over the note's frequency
  };
  const Case cases[] = {
      {36, 0.5f, 0.0, 2.668},   {36, 0.3f, -0.03, 1.721}, {36, 0.2f, -0.38, 1.334},
      {36, 0.1f, -1.73, 1.149}, {36, 0.0f, -2.02, 1.135}, {60, 0.5f, 0.0, 2.156},
      {60, 0.4f, -0.04, 1.700}, {60, 0.25f, -0.61, 1.273}, {60, 0.0f, -2.02, 1.141},
      {84, 0.5f, 0.0, 1.673},   {84, 0.3f, -0.96, 1.217}, {84, 0.0f, -2.00, 1.143},
  };
  double reference_rms = 0.0;
  double previous_centroid = 0.0;
  for (const Case& c : cases) {
    ModulePlay play;
    play.blocks = 1200;
    play.pitch = static_cast<float>(c.note);
    play.note = c.note;
    play.knobs = {{kTidesSmoothness, c.smoothness}};
    const Recording r = harness::PlayModule(CreateTidesEngine, play);
    const double rms = harness::Rms(std::span(r.left).first(14400));
    const double centroid = harness::SpectralCentroidHz(r.left) / harness::NoteHz(c.note);
    if (c.smoothness == 0.5f) {
      reference_rms = rms;
    } else {
      EXPECT_LT(centroid, previous_centroid) << c.note << " " << c.smoothness;
    }
    previous_centroid = centroid;
    EXPECT_NEAR(20.0 * std::log10(rms / reference_rms), c.level_db, 0.2)
        << c.note << " " << c.smoothness;
    EXPECT_NEAR(centroid, c.centroid, 0.03) << c.note << " " << c.smoothness;
  }
}

// Every ramp and output mode at default knobs, notes 36, 60 and 84, velocity
// 0.8: the level over the first 300 ms (printed), peak, offset and pitch.
// Nothing leaves full scale, on any output or pair. The looping options are
// the module's tones: in tune, within 9 dB of the module's median at note 60
// and within 15 dB of their own level there at every note. An attack-decay
// option plays one cycle per note (3.8 ms at note 60, shorter higher up), so
// its level over 300 ms sits far below and falls 6 dB an octave; an
// attack-release option holds the level reached, an offset the rack's AC
// coupling removes. Both are held to full scale and must sound.
TEST(TidesEngine, EveryOptionWithinFullScaleAndTheLoopingTonesInTuneAndLevel) {
  constexpr int kNotes[3] = {36, 60, 84};
  double level[3][12];
  for (int n = 0; n < 3; ++n) {
    for (int option = 0; option < 12; ++option) {
      const int ramp = option / 4, mode = option % 4;
      ModulePlay play;
      play.blocks = 1200;
      play.pitch = static_cast<float>(kNotes[n]);
      play.note = kNotes[n];
      play.velocity = 0.8f;
      play.knobs = {{kTidesRampMode, ListValue(ramp, 3)}, {kTidesOutputMode, ListValue(mode, 4)}};
      const Recording r = harness::PlayModule(CreateTidesEngine, play);
      const double rms_l = harness::Rms(std::span(r.left).first(14400));
      const double rms_r = harness::Rms(std::span(r.right).first(14400));
      level[n][option] = 10.0 * std::log10(0.5 * (rms_l * rms_l + rms_r * rms_r));
      const float peak = std::max(harness::Peak(r.left), harness::Peak(r.right));
      std::printf("tides note %d %-7s %-9s %6.1f dBFS, peak %.2f\n", kNotes[n],
                  kTidesRampModeNames[ramp], kTidesOutputModeNames[mode], level[n][option], peak);
      EXPECT_LE(peak, 1.0f) << kNotes[n] << " " << option;
      EXPECT_GT(peak, 0.3f) << kNotes[n] << " " << option;
      // Pitch: FREQUENCY plays a chord of the ratio set; its first output is the note.
      if (ramp == kTidesRampLooping) {
        ModulePlay single = play;
        if (mode == kTidesOutputFrequency) single.knobs.push_back({kTidesOutputs, 0.0f});
        const Recording s = mode == kTidesOutputFrequency ? harness::PlayModule(CreateTidesEngine, single) : r;
        EXPECT_NEAR(harness::Cents(harness::PitchHz(s.right), harness::NoteHz(kNotes[n])), 0.0,
                    10.0)
            << kNotes[n] << " " << option;
      }
    }
  }
  double sorted[12];
  std::copy(level[1], level[1] + 12, sorted);
  std::sort(sorted, sorted + 12);
  const double median = 0.5 * (sorted[5] + sorted[6]);
  for (int mode = 0; mode < 4; ++mode) {
    const int option = kTidesRampLooping * 4 + mode;
    EXPECT_NEAR(level[1][option], median, 9.0) << mode;
    for (int n : {0, 2}) EXPECT_GT(level[n][option], level[1][option] - 15.0) << mode;
  }

  // Each output and pair alone, where the slopes swing furthest.
  for (int option = 0; option < 12; ++option) {
    for (int outputs = 0; outputs < 6; ++outputs) {
      ModulePlay play;
      play.blocks = 100;
      play.knobs = {{kTidesRampMode, ListValue(option / 4, 3)},
                    {kTidesOutputMode, ListValue(option % 4, 4)},
                    {kTidesOutputs, ListValue(outputs, 6)},
                    {kTidesShift, 1.0f}};
      const Recording r = harness::PlayModule(CreateTidesEngine, play);
      EXPECT_LE(std::max(harness::Peak(r.left), harness::Peak(r.right)), 1.0f)
          << option << " " << outputs;
    }
  }
}

}  // namespace
}  // namespace fent
