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
  const Case cases[] = {
      {1.0f, 16383},  {-1.0f, -16383}, {0.5f, 8191},  {0.0f, 0},
      {3.0f, 32767},  {-3.0f, -32767}, {kNaN, 0},     {1.5f, 24575},
  };
  for (const Case& c : cases) EXPECT_EQ(WarpsModulatorSample(c.v), c.sample) << c.v;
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

}  // namespace
}  // namespace fent
