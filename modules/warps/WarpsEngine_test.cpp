#include "modules/warps/WarpsEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/warps/dsp/WarpsModulator.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

float RatioKnob(int option) { return static_cast<float>(option) / 9.0f; }
float SourceKnob(int option) { return static_cast<float>(option) / 11.0f; }

TEST(WarpsEngine, DescribesItself) {
  std::unique_ptr<Engine> e(CreateWarpsEngine());
  EXPECT_STREQ(e->Name(), "WARPS");
  EXPECT_STREQ(e->Subtitle(), "META-MODULATOR");
  EXPECT_STREQ(e->Description(), "CROSS-MODULATE ITS OSCILLATOR WITH\nANY OTHER VOICE IN THE RACK");
  EXPECT_EQ(e->Identity().colour, 0xFF6B6Bu);
  EXPECT_STREQ(e->Identity().id, "warps");
  EXPECT_TRUE(e->UsesAmpEnvelope());
  ASSERT_EQ(e->ParamCount(), 10);
  struct Row {
    const char* name;
    const char* short_name;
    uint8_t kind;
    float default_value;
    int options;
  };
  const Row rows[] = {
      {"ALGORITHM", "ALGO", kParamPercent, 0.25f, 0},     {"TIMBRE", "TIMBR", kParamPercent, 0.5f, 0},
      {"CARRIER", "CARR", kParamList, 0.0f, 3},           {"CARRIER LVL", "LVL 1", kParamPercent, 0.7f, 0},
      {"MODULATR LVL", "LVL 2", kParamPercent, 0.7f, 0},  {"MOD SOURCE", "MOD", kParamList, 0.0f, 12},
      {"MOD RATIO", "RATIO", kParamList, 0.44444445f, 10}, {"MOD DETUNE", "DETUN", kParamBipolar, 0.5f, 0},
      {"TUNE", "TUNE", kParamSemitones, 0.5f, 0},         {"FREQ SHIFTER", "EGG", kParamList, 0.0f, 2},
  };
  for (int i = 0; i < 10; ++i) {
    const ParamDesc& d = e->Params()[i];
    EXPECT_STREQ(d.name, rows[i].name);
    EXPECT_STREQ(d.short_name, rows[i].short_name);
    EXPECT_EQ(d.kind, rows[i].kind) << i;
    EXPECT_EQ(d.default_value, rows[i].default_value) << i;
    EXPECT_EQ(d.option_count, rows[i].options) << i;
  }
  // Option labels as the knob shows them.
  EXPECT_EQ(ParamValueText(e->Params()[kWarpsModRatio], 4.0f / 9.0f), "2");
  EXPECT_EQ(ParamValueText(e->Params()[kWarpsModSource], 1.0f), "VOICE 8");
  EXPECT_EQ(ParamValueText(e->Params()[kWarpsCarrier], 0.5f), "TRIANGLE");
  const std::string help = e->Help();
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 9);
  EXPECT_EQ(help.substr(0, help.find('\n')), "ALGO|CROSSFADE, FOLD, RING, XOR...");
  EXPECT_EQ(help.substr(help.rfind('\n') + 1), "|MOD = V1..V10 USES THAT TRACK'S AUDIO");
}

TEST(WarpsEngine, DisplayShowsTheAlgorithmByItsTruncatedIndex) {
  struct Case {
    float algorithm;
    float shifter;
    const char* text;
  };
  const Case cases[] = {
      {0.25f, 0.0f, "DIODE RING"},   {1.0f, 0.0f, "VOCODER"},       {0.999f, 0.0f, "VOCODER"},
      {0.74f, 0.0f, "COMPARATOR"},   {0.0f, 0.0f, "CROSSFADE"},     {0.124f, 0.0f, "CROSSFADE"},
      {0.125f, 0.0f, "CROSSFOLD"},   {0.5f, 0.0f, "XOR / BITS"},    {0.375f, 0.0f, "DIGITAL RING"},
      {0.8f, 0.4999f, "VOCODER"},    {0.25f, 0.5f, "FREQ SHIFTER"}, {kNaN, 0.0f, "CROSSFADE"},
      {2.0f, kNaN, "VOCODER"},
  };
  std::unique_ptr<Engine> e(CreateWarpsEngine());
  for (const Case& c : cases) {
    float knobs[kWarpsParamCount] = {};
    knobs[kWarpsAlgorithm] = c.algorithm;
    knobs[kWarpsFreqShifter] = c.shifter;
    EXPECT_EQ(e->DisplayText(knobs), c.text) << c.algorithm << " " << c.shifter;
  }
}

TEST(WarpsEngine, ModSourceAsksForVoicesOneToEightOnly) {
  struct Case {
    float source;
    int voice;  // -1: asks for nothing
  };
  const Case cases[] = {
      {0.0f, -1},           {SourceKnob(3), -1}, {SourceKnob(3) + 0.04f, -1}, {SourceKnob(4), 0},
      {SourceKnob(7), 3},   {SourceKnob(11), 7}, {1.0f, 7},                    {kNaN, -1},
  };
  std::unique_ptr<Engine> e(CreateWarpsEngine());
  for (const Case& c : cases) {
    float knobs[kWarpsParamCount] = {};
    knobs[kWarpsModSource] = c.source;
    int voice = -1;
    EXPECT_EQ(e->WantsVoiceInput(knobs, &voice), c.voice >= 0) << c.source;
    EXPECT_EQ(voice, c.voice) << c.source;
  }
}

TEST(WarpsEngine, ModulatorSamplesAreScaledHeldAndTruncated) {
  struct Case {
    float v;
    int16_t sample;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1.0f, 16383},  {-1.0f, -16383}, {0.5f, 8191},  {0.0f, 0},      {3.0f, 32767},
      {-3.0f, -32767}, {kNaN, 0},      {1.5f, 24575}, {inf, 32767},   {-inf, -32767},
      {-0.00001f, 0}, {1.99997f, 32766},
  };
  for (const Case& c : cases) EXPECT_EQ(WarpsModulatorSample(c.v), c.sample) << c.v;
  // Whole blocks of frames, of every length up to the table's, give the
  // same samples, with the first channel 0.
  const int count = static_cast<int>(std::size(cases));
  for (int n = 1; n <= count; ++n) {
    std::vector<float> values;
    for (int i = 0; i < n; ++i) values.push_back(cases[(i + n) % count].v);
    std::vector<warps::WarpsStereoFrame> frames(n, warps::WarpsStereoFrame{77, 77});
    WarpsModulatorFrames(values.data(), frames.data(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(frames[i].l, 0) << n << " " << i;
      EXPECT_EQ(frames[i].r, cases[(i + n) % count].sample) << n << " " << i;
    }
  }
}

harness::ModulePlay Held(std::vector<std::pair<int, float>> knobs, float pitch = 60.0f) {
  harness::ModulePlay play;
  play.knobs = std::move(knobs);
  play.pitch = pitch;
  play.blocks = 1000;
  return play;
}

TEST(WarpsEngine, DefaultVoiceSoundsCleanlyWithoutANote) {
  // The voice's envelope gates it; the module itself plays continuously.
  harness::ModulePlay play = Held({});
  play.note_on_block = -1;
  const harness::Recording r = harness::PlayModule(CreateWarpsEngine, play);
  const harness::Listening l = harness::Listen(std::span(r.left).subspan(2400));
  EXPECT_TRUE(l.finite);
  EXPECT_GT(l.rms, 0.05f);
  EXPECT_LE(l.peak, 1.0f);
  EXPECT_TRUE(harness::NoEdgeClicks(l.edges));
  EXPECT_EQ(r.left, r.right);
  EXPECT_TRUE(harness::Identical(r, harness::PlayModule(CreateWarpsEngine, play)));
}

TEST(WarpsEngine, CarrierSoundsAnOctaveBelowTheNoteAndTheModulatorAtItsRatio) {
  struct Case {
    const char* what;
    float algorithm;
    float timbre;
    float ratio_knob;
    float tune;
    float pitch;
    double hz;
  };
  const Case cases[] = {
      // CROSSFADE at TIMBRE 0 is the carrier alone.
      {"carrier", 0.0f, 0.0f, RatioKnob(4), 0.5f, 60.0f, harness::NoteHz(48)},
      {"carrier", 0.0f, 0.0f, RatioKnob(4), 0.5f, 81.0f, harness::NoteHz(69)},
      {"carrier tuned +12", 0.0f, 0.0f, RatioKnob(4), 0.75f, 60.0f, harness::NoteHz(60)},
      // ALGORITHM 0.7 is the modulator alone.
      {"modulator x1", 0.7f, 0.5f, RatioKnob(2), 0.5f, 60.0f, harness::NoteHz(60)},
      {"modulator x2", 0.7f, 0.5f, RatioKnob(4), 0.5f, 57.0f, 2.0 * harness::NoteHz(57)},
      {"modulator x3/2", 0.7f, 0.5f, RatioKnob(3), 0.5f, 48.0f, 1.5 * harness::NoteHz(48)},
      {"modulator x1/4", 0.7f, 0.5f, RatioKnob(0), 0.5f, 72.0f, 0.25 * harness::NoteHz(72)},
  };
  for (const Case& c : cases) {
    const harness::Recording r = harness::PlayModule(
        CreateWarpsEngine, Held({{kWarpsAlgorithm, c.algorithm},
                                 {kWarpsTimbre, c.timbre},
                                 {kWarpsModRatio, c.ratio_knob},
                                 {kWarpsTune, c.tune}},
                                c.pitch));
    const harness::Listening l = harness::Listen(r.left);
    EXPECT_TRUE(l.finite) << c.what;
    EXPECT_GT(l.rms, 0.05f) << c.what;
    EXPECT_NEAR(harness::Cents(l.pitch_hz, c.hz), 0.0, 3.0) << c.what << " " << l.pitch_hz;
  }
}

// The options a voice offers without another voice: each carrier against
// each of the module's own modulator sources, and the frequency shifter.
struct OwnOption {
  float carrier;
  int source;
  bool shifter;
};
std::vector<OwnOption> OwnOptions(bool pitched_only) {
  std::vector<OwnOption> options;
  for (float carrier : {0.0f, 0.5f, 1.0f}) {
    for (int source : {kWarpsSourceSine, kWarpsSourceSaw, kWarpsSourceSquare, kWarpsSourceNoise}) {
      if (!pitched_only || source != kWarpsSourceNoise) options.push_back({carrier, source, false});
    }
  }
  if (!pitched_only) options.push_back({0.0f, kWarpsSourceSine, true});
  return options;
}

harness::ModulePlay OptionPlay(const OwnOption& o, float pitch, int blocks) {
  harness::ModulePlay play = Held({{kWarpsCarrier, o.carrier},
                                   {kWarpsModSource, SourceKnob(o.source)},
                                   {kWarpsFreqShifter, o.shifter ? 1.0f : 0.0f}},
                                  pitch);
  play.blocks = blocks;
  return play;
}

TEST(WarpsEngine, NoOptionAtDefaultKnobsReachesFullScale) {
  // The diode ring at its default drive sits on its saturator's flat top;
  // the voice's trim keeps that top well inside full scale: no sample within
  // 0.1 dB of it (the limit allows 0.1 %), at the low, middle and high note.
  const float near_full_scale = std::pow(10.0f, -0.1f / 20.0f);
  for (const OwnOption& o : OwnOptions(false)) {
    for (float pitch : {36.0f, 60.0f, 84.0f}) {
      const harness::Recording r = harness::PlayModule(CreateWarpsEngine, OptionPlay(o, pitch, 600));
      const long near = std::count_if(r.left.begin(), r.left.end(),
                                      [&](float x) { return std::fabs(x) >= near_full_scale; });
      EXPECT_LE(near, static_cast<long>(r.left.size() / 1000))
          << o.carrier << " " << o.source << " " << o.shifter << " at " << pitch;
      // The shifter keeps its own level (its dry path is the modulator's
      // frames themselves): below full scale, but less far below.
      EXPECT_LT(harness::Peak(r.left), o.shifter ? 0.95f : 0.7f)
          << o.carrier << " " << o.source << " " << o.shifter << " at " << pitch;
      EXPECT_TRUE(harness::AllFinite(r.left));
    }
  }
}

TEST(WarpsEngine, TheDefaultVoiceKeepsItsLevelAndItsFlatTop) {
  // Sine carrier, sine modulator, DIODE RING: -13.6 dBFS over the first
  // 300 ms, its peaks flattened at the trimmed top rather than cut.
  const harness::Recording r = harness::PlayModule(CreateWarpsEngine, OptionPlay(OwnOptions(false)[0], 60.0f, 600));
  EXPECT_NEAR(20.0 * std::log10(harness::Rms(r.left)), -13.6, 1.0);
  const float peak = harness::Peak(r.left);
  EXPECT_NEAR(peak, kWarpsOutputTrim, 0.02f);
  const long on_top = std::count_if(r.left.begin(), r.left.end(), [&](float x) { return std::fabs(x) > 0.97f * peak; });
  EXPECT_GT(on_top, static_cast<long>(r.left.size() / 10));
}

TEST(WarpsEngine, EveryPitchedOptionIsInTuneFromNote36To84) {
  // The carrier sounds an octave below the note and the modulator at twice
  // it, so what the voice plays lies on the harmonics of note - 12. The
  // lowest strong partial above that fundamental must sit on one of them.
  for (const OwnOption& o : OwnOptions(true)) {
    for (int note : {36, 48, 60, 72, 84}) {
      const harness::Recording r =
          harness::PlayModule(CreateWarpsEngine, OptionPlay(o, static_cast<float>(note), 1000));
      const double base = harness::NoteHz(note - 12);
      const double hz = harness::PitchHz(r.left, harness::kRackRate, 1.5 * base);
      const double harmonic = std::round(hz / base);
      EXPECT_GE(harmonic, 2.0) << o.carrier << " " << o.source << " at " << note;
      EXPECT_NEAR(harness::Cents(hz, harmonic * base), 0.0, 10.0)
          << o.carrier << " " << o.source << " at " << note << ": " << hz << " Hz";
    }
  }
}

TEST(WarpsEngine, CarrierKnobPicksSineTriangleOrSaw) {
  // CROSSFADE at TIMBRE 0: the carrier alone, an octave below the note,
  // brighter from sine to triangle to saw.
  double previous_centroid = 0.0;
  for (float carrier : {0.0f, 0.5f, 1.0f}) {
    const harness::Recording r = harness::PlayModule(
        CreateWarpsEngine, Held({{kWarpsAlgorithm, 0.0f}, {kWarpsTimbre, 0.0f}, {kWarpsCarrier, carrier}}));
    const harness::Listening l = harness::Listen(r.left);
    EXPECT_TRUE(l.finite) << carrier;
    EXPECT_NEAR(harness::Cents(l.pitch_hz, harness::NoteHz(48)), 0.0, 3.0) << carrier;
    const double centroid = harness::SpectralCentroidHz(r.left);
    EXPECT_GT(centroid, previous_centroid * 1.2) << carrier;
    previous_centroid = centroid;
  }
}

TEST(WarpsEngine, EachModulatorSourceSoundsAsItShould) {
  // At ALGORITHM 0.7 the voice plays the modulator alone.
  struct Case {
    int source;
    double min_centroid, max_centroid;  // Hz
    bool pitched;
  };
  const Case cases[] = {
      {kWarpsSourceSine, 400.0, 700.0, true},
      {kWarpsSourceSaw, 900.0, 20000.0, true},
      {kWarpsSourceSquare, 900.0, 20000.0, true},
      {kWarpsSourceNoise, 5000.0, 20000.0, false},
  };
  for (const Case& c : cases) {
    const harness::ModulePlay play =
        Held({{kWarpsAlgorithm, 0.7f}, {kWarpsModSource, SourceKnob(c.source)}, {kWarpsModRatio, RatioKnob(4)}});
    const harness::Recording r = harness::PlayModule(CreateWarpsEngine, play);
    const harness::Listening l = harness::Listen(r.left);
    EXPECT_TRUE(l.finite) << c.source;
    EXPECT_GT(l.rms, 0.1f) << c.source;
    EXPECT_LE(l.peak, 1.0f) << c.source;
    const double centroid = harness::SpectralCentroidHz(r.left);
    EXPECT_GT(centroid, c.min_centroid) << c.source;
    EXPECT_LT(centroid, c.max_centroid) << c.source;
    if (c.pitched) {
      EXPECT_NEAR(harness::Cents(l.pitch_hz, 2.0 * harness::NoteHz(60)), 0.0, 3.0) << c.source;
    }
    // The noise is the module's own generator: the same every time.
    EXPECT_TRUE(harness::Identical(r, harness::PlayModule(CreateWarpsEngine, play))) << c.source;
  }
}

TEST(WarpsEngine, DetuneMovesTheModulatorByUpToASemitone) {
  for (auto [detune, semitones] : {std::pair{0.0f, -1.0}, {1.0f, 1.0}, {0.75f, 0.5}}) {
    const harness::Recording r = harness::PlayModule(
        CreateWarpsEngine,
        Held({{kWarpsAlgorithm, 0.7f}, {kWarpsModRatio, RatioKnob(2)}, {kWarpsModDetune, detune}}));
    EXPECT_NEAR(harness::Cents(harness::PitchHz(r.left), harness::NoteHz(60)), 100.0 * semitones, 3.0)
        << detune;
  }
}

// The module driven by hand: Init, then a block of another voice, then
// renders of 24 frames.
struct Fed {
  std::unique_ptr<Engine> engine{CreateWarpsEngine()};
  std::vector<float> knobs;
  std::vector<float> out;

  explicit Fed(float algorithm = 0.7f) {
    engine->Init();
    knobs = harness::DefaultKnobs(*engine);
    knobs[kWarpsAlgorithm] = algorithm;
    knobs[kWarpsModSource] = SourceKnob(kWarpsSourceFirstVoice + 2);  // VOICE 3
  }
  void Feed(float level) {
    std::vector<float> left(kWarpsVoiceInputFrames), right(kWarpsVoiceInputFrames);
    for (int i = 0; i < kWarpsVoiceInputFrames; ++i) {
      left[i] = level * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 500.0 * i / 48000.0));
      right[i] = 0.5f * left[i];
    }
    int voice = -1;
    ASSERT_TRUE(engine->WantsVoiceInput(knobs.data(), &voice));
    ASSERT_EQ(voice, 2);
    engine->SetVoiceInput(left.data(), right.data(), kWarpsVoiceInputFrames);
  }
  void Render(int calls) {
    float l[24], r[24];
    for (int i = 0; i < calls; ++i) {
      engine->Render(knobs.data(), l, r, 24, 60.0f);
      out.insert(out.end(), l, l + 24);
    }
  }
};

TEST(WarpsEngine, AVoiceBlockModulatesExactlyOneBlockThenSilence) {
  Fed fed;
  for (int b = 0; b < 20; ++b) {
    fed.Feed(0.5f);
    fed.Render(8);
  }
  EXPECT_EQ(static_cast<WarpsEngine&>(*fed.engine).voice_input_pos(), kWarpsVoiceInputFrames);
  const float fed_rms = harness::Rms(std::span(fed.out).last(1920));
  // 1.5 x the mono mix (0.375) through the input stage, at the voice's trim.
  EXPECT_GT(fed_rms, 0.2f * kWarpsOutputTrim);
  EXPECT_TRUE(harness::AllFinite(fed.out));
  // No new block: the modulator is silent from the next render on.
  fed.Render(8);
  const std::span<const float> after = std::span(fed.out).last(192);
  EXPECT_LT(harness::Peak(after.subspan(24)), 1e-4f);
  // At ALGORITHM 0.7 the output is the modulator: a 500 Hz tone.
  Fed tone;
  for (int b = 0; b < 100; ++b) {
    tone.Feed(0.5f);
    tone.Render(8);
  }
  EXPECT_NEAR(harness::PitchHz(tone.out), 500.0, 1.0);
}

TEST(WarpsEngine, TheDryShifterLetsTheModulatorSamplesBeHeard) {
  // FREQ SHIFTER with MODULATR LVL 0 is dry: the voice hears the 16-bit
  // modulator frames themselves (carrier channel 0, modulator at half
  // scale). A voice block arrives at 1.5 times its mono mix, for exactly
  // its 192 frames.
  Fed fed;
  fed.knobs[kWarpsFreqShifter] = 1.0f;
  fed.knobs[kWarpsModulatorLevel] = 0.0f;
  fed.Feed(0.4f);
  fed.Render(9);
  for (int i = 0; i < 216; ++i) {
    float expected = 0.0f;
    if (i < kWarpsVoiceInputFrames) {
      const float left = 0.4f * static_cast<float>(std::sin(2.0 * 3.141592653589793 * 500.0 * i / 48000.0));
      expected = WarpsModulatorSample(1.5f * (left + 0.5f * left) * 0.5f) / 32768.0f;
    }
    ASSERT_NEAR(fed.out[i], expected, 1.0f / 32768.0f) << i;
  }
  // The square oscillator: +-16383 exactly.
  fed.knobs[kWarpsModSource] = SourceKnob(kWarpsSourceSquare);
  fed.out.clear();
  fed.Render(100);
  for (float x : fed.out) ASSERT_NEAR(std::fabs(x), 16383.0f / 32768.0f, 1.0f / 32768.0f);
}

TEST(WarpsEngine, AVoiceAsModulatorIsTrimmedOnceLikeTheOwnOscillator) {
  // Another voice playing, at two thirds of full scale, the very sine the
  // default voice's own modulator makes (ratio 2 at note 60) is heard at
  // the same level, through the same one output trim. And a steady voice
  // needs that trim as much as the own oscillator does: untrimmed, the
  // diode ring would sit at its flat top near full scale.
  Fed own(0.25f);
  own.knobs[kWarpsModSource] = SourceKnob(kWarpsSourceSine);
  Fed voice(0.25f);
  const float increment = 2.0f * 0.009166666f * std::exp2(60.0f * (1.0f / 12.0f) - 5.75f);
  float phase = 0.0f;
  for (int b = 0; b < 150; ++b) {
    std::vector<float> block(kWarpsVoiceInputFrames);
    for (float& x : block) {
      phase += increment;
      if (phase >= 1.0f) phase -= 1.0f;
      x = std::sin(6.2831855f * phase) / 1.5f;
    }
    voice.engine->SetVoiceInput(block.data(), block.data(), kWarpsVoiceInputFrames);
    voice.Render(8);
    own.Render(8);
  }
  const std::span<const float> heard = std::span(voice.out).subspan(4800);
  const std::span<const float> reference = std::span(own.out).subspan(4800);
  EXPECT_NEAR(20.0 * std::log10(harness::Rms(heard) / harness::Rms(reference)), 0.0, 0.1);
  EXPECT_NEAR(harness::Peak(heard), kWarpsOutputTrim, 0.02f);
  for (size_t i = 0; i < heard.size(); ++i) ASSERT_NEAR(heard[i], reference[i], 0.01f) << i;
}

TEST(WarpsEngine, ChoosingAnotherSourceReadsTheLastBlockToItsEnd) {
  Fed fed;
  fed.Feed(0.5f);
  fed.Render(4);  // half the block
  fed.knobs[kWarpsModSource] = SourceKnob(kWarpsSourceSine);
  fed.Render(4);
  EXPECT_EQ(static_cast<WarpsEngine&>(*fed.engine).voice_input_pos(), 96);  // untouched by the oscillator
}

TEST(WarpsEngine, FreqShifterKnobSwitchesTheWholeBlockToTheShifter) {
  // At ALGORITHM 0.5 the shift is 0 Hz: the modulator passes through the
  // shifter's quadrature network, not the carrier's cross-modulation.
  const harness::Recording shifted = harness::PlayModule(
      CreateWarpsEngine, Held({{kWarpsFreqShifter, 1.0f}, {kWarpsAlgorithm, 0.9f}, {kWarpsModRatio, RatioKnob(4)},
                               {kWarpsModulatorLevel, 1.0f}, {kWarpsCarrierLevel, 0.0f}, {kWarpsTimbre, 0.0f}}));
  const harness::Listening l = harness::Listen(shifted.left);
  EXPECT_TRUE(l.finite);
  EXPECT_GT(l.rms, 0.1f);
  // A 523 Hz modulator (ratio 2 at note 60) moved by 256 Hz.
  EXPECT_NEAR(l.pitch_hz, 2.0 * harness::NoteHz(60) - 256.0, 2.0);
}

TEST(WarpsEngine, SweepingEveryKnobNeverClicksOrBreaks) {
  harness::ModulePlay play = Held({});
  play.blocks = 2000;
  play.automation = [](int block, std::vector<float>& knobs, float& pitch) {
    const float t = static_cast<float>(block) / 2000.0f;
    knobs[kWarpsAlgorithm] = t;
    knobs[kWarpsTimbre] = 0.5f + 0.5f * std::sin(20.0f * t);
    knobs[kWarpsCarrierLevel] = t;
    knobs[kWarpsModulatorLevel] = 1.0f - t;
    knobs[kWarpsCarrier] = t < 0.3f ? 0.0f : (t < 0.6f ? 0.5f : 1.0f);
    pitch = 36.0f + 60.0f * t;
  };
  const harness::Recording r = harness::PlayModule(CreateWarpsEngine, play);
  EXPECT_TRUE(harness::AllFinite(r.left));
  EXPECT_LE(harness::Peak(r.left), 1.0f);
  EXPECT_GT(harness::Rms(r.left), 0.02f);
}

TEST(WarpsEngine, ASecondInitStartsAgainCleanly) {
  // Init twice keeps one cross-modulator (the sanitizer run sees no leak)
  // and plays exactly as a module initialised once.
  const auto make_twice = [] {
    auto* e = new WarpsEngine();
    e->Init();
    const warps::WarpsModulator* first = e->modulator();
    std::vector<float> knobs = harness::DefaultKnobs(*e);
    float l[24], r[24];
    for (int i = 0; i < 50; ++i) e->Render(knobs.data(), l, r, 24, 72.0f);
    EXPECT_EQ(e->modulator(), first);
    return static_cast<Engine*>(e);
  };
  harness::ModulePlay play = Held({});
  play.blocks = 200;
  // PlayModule calls Init once more on the module make_twice returns.
  EXPECT_TRUE(harness::Identical(harness::PlayModule(make_twice, play), harness::PlayModule(CreateWarpsEngine, play)));
}

TEST(WarpsEngine, RenderBeforeInitAndOddSizesStaySafe) {
  std::unique_ptr<Engine> e(CreateWarpsEngine());
  std::vector<float> knobs = harness::DefaultKnobs(*e);
  std::vector<float> l(100, 1.0f), r(100, 1.0f);
  e->Render(knobs.data(), l.data(), r.data(), 100, 60.0f);
  EXPECT_EQ(harness::Peak(l), 0.0f);
  e->Init();
  for (float& k : knobs) k = kNaN;
  e->Render(knobs.data(), l.data(), r.data(), 100, kNaN);
  EXPECT_TRUE(harness::AllFinite(l));
  EXPECT_EQ(l, r);
}

}  // namespace
}  // namespace fent
