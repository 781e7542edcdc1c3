#include "modules/warps/dsp/WarpsModulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string_view>
#include <vector>

#include "modules/warps/dsp/WarpsCurves.h"
#include "modules/warps/dsp/WarpsXmodKernels.h"
#include "tests/support/ModuleHarness.h"

namespace fent::warps {
namespace {

TEST(WarpsCurves, CrossfadeAndFoldPassThroughTheirRows) {
  struct Row {
    const float* table;
    int index;
    float value;
  };
  const float* up = WarpsCrossfadeUp();
  const float* down = WarpsCrossfadeDown();
  const float* fold = WarpsFoldTable();
  const Row rows[] = {
      {up, 0, 0.0f},           {up, 4, 0.0f},           {up, 5, 0.00025931222f},
      {up, 64, 0.25925827f},   {up, 128, 0.49840835f},  {up, 192, 0.6562028f},
      {up, 252, 0.7071067f},   {up, 253, 0.70710677f},  {up, 256, 0.70710677f},
      {down, 0, 0.70710677f},  {down, 1, 0.70710677f},  {down, 256, 0.0f},
      {fold, 0, -0.867801f},   {fold, 1024, -0.840029f}, {fold, 1536, -0.754686f},
      {fold, 1792, 0.504257f}, {fold, 1920, -0.188956f}, {fold, 2048, 0.004767f},
      {fold, 2176, -0.198528f}, {fold, 2304, -0.025705f}, {fold, 2560, 0.653103f},
      {fold, 3072, 0.819178f}, {fold, 4096, 0.867667f},
  };
  for (const Row& r : rows) EXPECT_NEAR(r.table[r.index], r.value, 2e-7f) << r.index;
  for (int i = 1; i < kWarpsCrossfadeSize; ++i) {
    EXPECT_EQ(down[i], up[257 - i]) << i;
    // Equal power all along (within 2%): up and down together make 1/2.
    EXPECT_NEAR(up[i] * up[i] + down[i] * down[i], 0.5f, 0.01f) << i;
    ASSERT_GE(up[i], up[i - 1]) << i;
  }
  // p = 1 reads the last entries without stepping past them.
  EXPECT_EQ(WarpsCurveAt(up, 1.0f), up[256]);
  EXPECT_EQ(WarpsCurveAt(down, 1.0f), down[256]);
  // The fold reading is held inside the table, even far beyond its ends.
  EXPECT_NEAR(WarpsFoldAt(fold, 1e9f), fold[4096], 1e-3f);
  EXPECT_NEAR(WarpsFoldAt(fold, -1e9f), fold[0], 1e-6f);
  EXPECT_NEAR(WarpsFoldAt(fold, -0.5f), fold[2048] - 0.5f * (fold[2049] - fold[2048]), 1e-7f);
}

TEST(WarpsModulator, ResamplingFiltersPassUnityGain) {
  for (int q = 0; q < kWarpsOversampling; ++q) {
    float sum = 0.0f;
    for (float t : kWarpsUpsamplerTaps[q]) sum += t;
    EXPECT_NEAR(sum, 1.0f, 0.001f) << q;
  }
  float sum = 0.0f;
  for (int i = 0; i < 48; ++i) {
    sum += WarpsDownsamplerTaps()[i];
    EXPECT_EQ(WarpsDownsamplerTaps()[i], WarpsDownsamplerTaps()[47 - i]);
  }
  EXPECT_NEAR(sum, 1.0f, 0.001f);
}

TEST(WarpsAmplifier, DriveSetsTheGainOfASteadyInput) {
  struct Case {
    float drive;
    float gain;
  };
  for (const Case& c : {Case{1.0f, 24.0f}, Case{0.7f, 2.155f}, Case{0.5f, 0.25f - 0.0625f + 0.1875f}, Case{0.0f, 0.0f}}) {
    WarpsAmplifier amp;
    amp.Init();
    WarpsStereoFrame in[24];
    for (WarpsStereoFrame& f : in) f = WarpsStereoFrame{0, 1000};
    float out[24];
    for (int b = 0; b < 40; ++b) amp.Process(in, out, 24, c.drive, 0.0f);
    EXPECT_NEAR(out[23] / (1000.0f / 32768.0f), c.gain, 0.01f) << c.drive;
  }
}

TEST(WarpsAmplifier, QuietInputIsGatedAndSaturationLimitsLoudInput) {
  WarpsAmplifier amp;
  amp.Init();
  WarpsStereoFrame quiet[24];
  for (WarpsStereoFrame& f : quiet) f = WarpsStereoFrame{0, 30};  // about -60 dB
  float out[24];
  for (int b = 0; b < 200; ++b) amp.Process(quiet, out, 24, 1.0f, 0.0f);
  // Gain 24 would give 0.022; the gate takes it down to power * 10000.
  EXPECT_LT(out[23], 0.001f);
  EXPECT_GT(out[23], 0.0f);
  WarpsStereoFrame loud[24];
  for (WarpsStereoFrame& f : loud) f = WarpsStereoFrame{0, 16000};
  for (int b = 0; b < 40; ++b) amp.Process(loud, out, 24, 1.0f, 1.0f);
  EXPECT_GT(out[23], 0.9f);
  EXPECT_LT(out[23], 1.2f);
}

// Building blocks with a silent modulator: the ring modulators go silent,
// the others still pass the carrier.
TEST(WarpsXmodKernels, SilentModulatorSilencesOnlyTheRingModulators) {
  struct Case {
    const char* name;
    float (*block)(float, float, float);
    bool passes_carrier;
  };
  const Case cases[] = {
      {"xfade", WarpsXfade, true},         {"fold", WarpsFold, true},
      {"diode", WarpsDiodeRing, false},    {"digital", WarpsDigitalRing, false},
      {"bits", WarpsBits, true},           {"comparator", WarpsComparator, true},
  };
  for (const Case& c : cases) {
    float energy = 0.0f;
    for (int i = 0; i < 64; ++i) {
      const float carrier = std::sin(2.0f * std::numbers::pi_v<float> * i / 64.0f);
      for (float p : {0.0f, 0.3f, 0.7f, 1.0f}) energy += std::fabs(c.block(0.0f, carrier, p));
    }
    if (c.passes_carrier) {
      EXPECT_GT(energy, 1.0f) << c.name;
    } else {
      EXPECT_EQ(energy, 0.0f) << c.name;
    }
  }
}

TEST(WarpsXmodKernels, BuildingBlocksHaveTheirCharacter) {
  struct Case {
    const char* what;
    float value;
    float expected;
  };
  const float r = 1.0f / std::sqrt(2.0f);
  const Case cases[] = {
      {"xfade p0 is the carrier", WarpsXfade(0.5f, 0.8f, 0.0f), 0.8f * r},
      {"xfade p1 is the modulator", WarpsXfade(0.5f, 0.8f, 1.0f), 0.5f * r},
      // Halfway each side passes at half gain (-6 dB); a quarter of the way
      // the modulator is at 0.26 and the carrier at 0.66, the same power.
      {"xfade p0.5 modulator gain", WarpsXfade(1.0f, 0.0f, 0.5f), 0.49840835f},
      {"xfade p0.5 carrier gain", WarpsXfade(0.0f, 1.0f, 0.5f), 0.5f},
      {"xfade p0.25 modulator gain", WarpsXfade(1.0f, 0.0f, 0.25f), 0.25925827f},
      {"xfade p0.25 carrier gain", WarpsXfade(0.0f, 1.0f, 0.25f), 0.6568f},
      {"digital ring", WarpsDigitalRing(0.5f, 0.5f, 0.0f), 1.0f / 2.0f},
      {"digital ring is odd in the carrier", WarpsDigitalRing(0.5f, -0.5f, 1.0f), -9.0f / 10.0f},
      {"bits p0 is the sum", WarpsBits(0.25f, 0.5f, 0.0f), 0.7f * 0.75f},
      // 8192 ^ 16384 = 24576
      {"bits p1 is the xor", WarpsBits(0.25f, 0.5f, 1.0f), 0.75f},
      {"comparator p0 is the minimum", WarpsComparator(0.3f, -0.2f, 0.0f), -0.2f},
      {"comparator p1 is the signed louder", WarpsComparator(0.3f, -0.6f, 1.0f), -0.6f},
      // q stops at 2.995: the last candidate is reached only to 99.5%.
      {"comparator p1 louder modulator", WarpsComparator(-0.7f, 0.2f, 1.0f), -0.7f + 0.995f * 1.4f},
      {"fold at rest", WarpsFold(0.0f, 0.0f, 0.5f), 0.004767f},
      {"diode below threshold", WarpsDiodeRing(0.1f, 0.1f, 1.0f), 0.0f},
  };
  for (const Case& c : cases) {
    const float tolerance = std::string_view(c.what).starts_with("xfade p0.") ? 0.005f : 1e-5f;
    EXPECT_NEAR(c.value, c.expected, tolerance) << c.what;
  }
}

// The modulator with a sine modulator at 441 Hz in the second channel.
struct Rig {
  WarpsModulator modulator;
  std::vector<float> out_first, out_second;
  int frame = 0;
  int carrier_wave = 1;  // 1 sine, 2 triangle, 3 saw

  Rig() { modulator.Init(48000.0f); }

  void Run(int blocks, float algorithm, float timbre, float level = 0.5f, float drive = 0.7f) {
    WarpsStereoFrame in[24], out[24];
    for (int b = 0; b < blocks; ++b) {
      for (WarpsStereoFrame& f : in) {
        f.l = 0;
        f.r = static_cast<int16_t>(level * 32767.0f * std::sin(2.0 * std::numbers::pi * 441.0 * frame++ / 48000.0));
      }
      WarpsModulatorParams& p = modulator.params();
      p.algorithm = algorithm;
      p.timbre = timbre;
      p.modulator_drive = drive;
      p.carrier_drive = 0.7f;
      p.note = 60.0f;
      p.carrier_wave = carrier_wave;
      modulator.Process(in, out, 24);
      for (const WarpsStereoFrame& f : out) {
        out_first.push_back(f.l / 32768.0f);
        out_second.push_back(f.r / 32768.0f);
      }
    }
  }
};

TEST(WarpsModulator, AtSevenTenthsTheOutputIsTheModulatorStage) {
  for (float algorithm : {0.7f, 0.69999f, 0.70001f}) {
    Rig rig;
    rig.Run(400, algorithm, 0.5f);
    const std::span<const float> tail = std::span(rig.out_first).last(9600);
    EXPECT_NEAR(harness::PitchHz(tail), 441.0, 1.0) << algorithm;
    // Drive 0.7 at half saturation on a half-scale sine.
    EXPECT_GT(harness::Peak(tail), 0.6f) << algorithm;
    EXPECT_LT(harness::Peak(tail), 1.0f) << algorithm;
  }
  // Exactly the input stage's output, whichever side of 0.7 it comes from.
  Rig a, b;
  a.Run(200, 0.7f, 0.0f);
  b.Run(200, 0.7f, 1.0f);
  for (size_t i = 2400; i < a.out_first.size(); ++i) ASSERT_NEAR(a.out_first[i], b.out_first[i], 1e-4f) << i;
}

TEST(WarpsModulator, EveryRegionOfTheKnobSoundsWithoutClicks) {
  // The vocoder's formant shift moves a pure tone's envelope onto other
  // bands toward either end of TIMBRE, so there it is heard at the middle.
  std::vector<std::pair<float, float>> cases;
  for (float algorithm : {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.625f, 0.67f, 0.69f, 0.71f}) {
    for (float timbre : {0.0f, 0.5f, 1.0f}) cases.emplace_back(algorithm, timbre);
  }
  for (float algorithm : {0.75f, 0.8f, 0.95f}) cases.emplace_back(algorithm, 0.5f);
  for (const auto& [algorithm, timbre] : cases) {
    Rig rig;
    rig.Run(200, algorithm, timbre);
    const std::span<const float> tail = std::span(rig.out_first).subspan(2400);
    const harness::Listening l = harness::Listen(tail);
    EXPECT_TRUE(l.finite) << algorithm << " " << timbre;
    EXPECT_GT(l.rms, 0.01f) << algorithm << " " << timbre;
    EXPECT_TRUE(harness::NoEdgeClicks(l.edges, 2.0f)) << algorithm << " " << timbre;
  }
}

TEST(WarpsModulator, SweepingTheAlgorithmMorphsWithoutJumps) {
  // Kernel boundaries, the plain modulator at 0.7 and the vocoder's
  // entrance all join up: a slow sweep has no edge that stands out.
  Rig rig;
  for (int b = 0; b < 4000; ++b) rig.Run(1, static_cast<float>(b) / 4000.0f, 0.5f);
  EXPECT_TRUE(harness::AllFinite(rig.out_first));
  for (int part = 0; part < 8; ++part) {
    const std::span<const float> stretch = std::span(rig.out_first).subspan(part * 12000, 12000);
    EXPECT_GT(harness::Rms(stretch), 0.01f) << part;
    EXPECT_TRUE(harness::NoEdgeClicks(harness::MeasureBlockEdges(stretch), 2.0f)) << part;
  }
}

TEST(WarpsModulator, ASilentModulatorSilencesTheRingsButNotTheCrossfade) {
  struct Case {
    float algorithm;
    bool sounds;
  };
  for (const Case& c : {Case{0.25f, false}, Case{0.375f, false}, Case{0.0f, true}, Case{0.5f, true}}) {
    Rig rig;
    rig.Run(200, c.algorithm, 0.5f, 0.0f);
    const float rms = harness::Rms(std::span(rig.out_first).subspan(2400));
    EXPECT_EQ(rms > 0.01f, c.sounds) << c.algorithm << " " << rms;
  }
}

TEST(WarpsModulator, AJumpAcrossAlgorithmsTakesTheNewMorphAtOnce) {
  // 0.1 -> 0.3 within one block: kernel 2 at a fixed fraction 0.4, the same
  // as a block that was at 0.3 already (TIMBRE 1 keeps the parameter fixed).
  Rig jumped, steady;
  jumped.Run(50, 0.3f, 1.0f);
  jumped.Run(1, 0.1f, 1.0f);
  steady.Run(51, 0.3f, 1.0f);
  jumped.Run(1, 0.3f, 1.0f);
  steady.Run(1, 0.3f, 1.0f);
  // The decimator's window holds eight frames of the previous block.
  const size_t start = jumped.out_first.size() - 24;
  for (size_t i = start + 8; i < jumped.out_first.size(); ++i) {
    EXPECT_NEAR(jumped.out_first[i], steady.out_first[i], 2e-4f) << i - start;
  }
}

TEST(WarpsModulator, SecondChannelCarriesTheAuxiliaryOscillatorAtHalfScale) {
  Rig rig;
  rig.Run(400, 0.0f, 0.5f);
  const std::span<const float> tail = std::span(rig.out_second).last(9600);
  // The sine carrier at note 60 sounds at note 48.
  EXPECT_NEAR(harness::Cents(harness::PitchHz(tail), harness::NoteHz(48)), 0.0, 3.0);
  EXPECT_NEAR(harness::Peak(tail), 0.5f, 0.01f);
}

TEST(WarpsModulator, HalfwayBetweenTwoAlgorithmsEachIsHeardAtHalfGain) {
  // At TIMBRE 0 or 1 the algorithm's parameter does not depend on
  // ALGORITHM, so halfway from one algorithm's position (k/8) to the next
  // the output is exactly the mean of the two: each morph runs linearly
  // and meets the next algorithm where it starts. (Trimmed so nothing
  // saturates.)
  for (float timbre : {0.0f, 1.0f}) {
    for (int k = 0; k < 5; ++k) {
      Rig from, to, halfway;
      for (Rig* rig : {&from, &to, &halfway}) rig->modulator.set_output_gain(0.25f);
      from.Run(60, static_cast<float>(k) / 8.0f, timbre);
      to.Run(60, static_cast<float>(k + 1) / 8.0f, timbre);
      halfway.Run(60, (static_cast<float>(k) + 0.5f) / 8.0f, timbre);
      EXPECT_GT(harness::Rms(std::span(halfway.out_first).subspan(480)), 0.01f) << k << " " << timbre;
      for (size_t i = 480; i < halfway.out_first.size(); ++i) {
        ASSERT_NEAR(halfway.out_first[i], 0.5f * (from.out_first[i] + to.out_first[i]), 2.0f / 32768.0f)
            << "algorithm " << k << "+1/2, timbre " << timbre << ", sample " << i;
      }
    }
  }
}

TEST(WarpsModulator, TowardTheVocoderTheCarrierGivesWayToItsCompanionAtItsGain) {
  // From ALGORITHM 0.675 to 0.7 the carrier fades to its brighter companion
  // (sine to saw, triangle to the impulse train at the train's gain, saw to
  // noise) while the result fades to the modulator. With the modulator
  // silent, what is left is the carrier side: its level, and the faded
  // carrier on the second channel, against the knob. (A companion taken
  // without its gain, or faded at half the rate, moves these 3 to 12 dB.)
  struct Row {
    int wave;
    float algorithm;
    double result_db, second_db;
  };
  const Row rows[] = {
      {1, 0.68125f, -22.9, -13.4}, {1, 0.6875f, -27.0, -19.3}, {1, 0.69375f, -27.9, -16.3},
      {2, 0.68125f, -16.6, -10.5}, {2, 0.6875f, -20.1, -13.9}, {2, 0.69375f, -25.2, -19.4},
      {3, 0.68125f, -21.0, -13.4}, {3, 0.6875f, -28.2, -16.7}, {3, 0.69375f, -37.4, -20.9},
  };
  auto db = [](std::span<const float> x) { return 20.0 * std::log10(harness::Rms(x) + 1e-9); };
  for (const Row& r : rows) {
    Rig rig;
    rig.carrier_wave = r.wave;
    rig.Run(200, r.algorithm, 1.0f, 0.0f);
    EXPECT_NEAR(db(std::span(rig.out_first).subspan(2400)), r.result_db, 1.5) << r.wave << " " << r.algorithm;
    EXPECT_NEAR(db(std::span(rig.out_second).subspan(2400)), r.second_db, 1.5) << r.wave << " " << r.algorithm;
  }
}

}  // namespace
}  // namespace fent::warps
