/*
 * Drives SixOpVoice through VoiceRig, which owns a patch copy, the algorithm table and the voice.
 * The rig renders 48-sample blocks into freshly zeroed buses and collects bus 0. Frequency checks
 * read stored ratios right after ApplyPatch. Pitch, peak and spectral checks measure rendered
 * audio with the harness helpers at the plaits rate. Level and envelope checks read the voice's
 * internal state after rendering with the gate held. Further cases test SixOpEnvelope, the fast
 * powers of two and SixOpLfo on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "modules/plaits/engines/Engine.h"
#include "modules/plaits/fm/SixOpLfo.h"
#include "modules/plaits/fm/SixOpVoice.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

// A patch in algorithm 32 (six carriers) where only operator 1 (the last
// stored) sounds: a sine at the note unless the test changes it.
Dx7Patch SinePatch() {
  // Only op[5] is raised to 99; the other operators keep the init patch's levels. 31 is the
  // zero-based index of algorithm 32.
  Dx7Patch p = Dx7InitPatch();
  p.op[5].output_level = 99;
  p.algorithm = 31;
  return p;
}

struct VoiceRig {
  // The voice keeps a pointer to this member patch, so a rig must stay where it was built.
  explicit VoiceRig(const Dx7Patch& p) : patch(p) {
    algorithms.Init();
    voice.Init(&algorithms, kPlaitsSampleRate);
    voice.SetPatch(&patch);
    // Note 60 and velocity 0.8 hold unless a test overrides them.
    parameters.note = 60.0f;
    parameters.velocity = 0.8f;
  }
  // Renders blocks of 48 samples with the gate high (or in drone mode).
  std::vector<float> Render(int blocks) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      // Zeroed for each block because the voice adds into bus 0.
      float bus[3][48] = {};
      // Bus 3 aliases bus 2, which the voice permits.
      float* const buses[4] = {bus[0], bus[1], bus[2], bus[2]};
      voice.Render(parameters, buses, 48);
      out.insert(out.end(), bus[0], bus[0] + 48);
    }
    return out;
  }
  Dx7Patch patch;
  FmAlgorithms algorithms;
  SixOpVoice voice;
  SixOpVoiceParameters parameters;
};

TEST(SixOpVoice, OperatorFrequencies) {
  struct Case {
    const char* name;
    uint8_t mode, coarse, fine, detune;
    double value;  // ratio to the note, or Hz in fixed mode
  };
  const Case cases[] = {
      {"fixed 10 Hz", 1, 1, 0, 7, 10.0},
      {"fixed 1000 Hz", 1, 3, 0, 7, 1000.0},
      {"fixed coarse 5 wraps to 1", 1, 5, 0, 7, 10.0},
      {"fixed, fine 50", 1, 2, 50, 7, 316.23},
      {"fixed, highest", 1, 3, 99, 7, 9772.4},
      {"ratio 1", 0, 1, 0, 7, 1.0},
      {"coarse 0 is half", 0, 0, 0, 7, 0.5},
      {"coarse 3, fine 50", 0, 3, 50, 7, 4.5},
      {"coarse 31, fine 99", 0, 31, 99, 7, 61.69},
      {"detune 0 flattens", 0, 1, 0, 0, std::pow(2.0, -0.105 / 12.0)},
      {"detune 14 sharpens", 0, 1, 0, 14, std::pow(2.0, 0.105 / 12.0)},
  };
  for (const Case& c : cases) {
    Dx7Patch p = SinePatch();
    p.op[5].mode = c.mode;
    p.op[5].coarse = c.coarse;
    p.op[5].fine = c.fine;
    p.op[5].detune = c.detune;
    VoiceRig rig(p);
    // The rig's SetPatch marked a change, so ApplyPatch applies it and returns true without any
    // render.
    ASSERT_TRUE(rig.voice.ApplyPatch());
    // Fixed-mode ratios are stored negated.
    const double value = c.mode == 1 ? -rig.voice.ratio(5) : rig.voice.ratio(5);
    // Within half a cent. Fixed coarse 3, fine 99 is 10^3.99 ≈ 9772 Hz; ratio coarse 31, fine 99
    // is 31 × 1.99 = 61.69.
    EXPECT_NEAR(harness::Cents(value, c.value), 0.0, 0.5) << c.name;
  }
}

TEST(SixOpVoice, PlaysTheNoteAndFixedOperatorsIgnoreIt) {
  struct Case {
    uint8_t mode, coarse;
    float note;
    double hz;
  };
  const Case cases[] = {
      {0, 1, 60.0f, harness::NoteHz(60)},
      {0, 0, 60.0f, harness::NoteHz(48)},
      {0, 2, 45.0f, harness::NoteHz(57)},
      {1, 2, 60.0f, 100.0},
      {1, 2, 84.0f, 100.0},
  };
  for (const Case& c : cases) {
    Dx7Patch p = SinePatch();
    p.op[5].mode = c.mode;
    p.op[5].coarse = c.coarse;
    VoiceRig rig(p);
    rig.parameters.sustain = true;
    rig.parameters.note = c.note;
    // 400 drone blocks, 19200 samples. Coarse 0 halves note 60 to note 48's pitch, and coarse 2
    // lifts note 45 an octave to 57. Fixed coarse 2 stays at 100 Hz for both notes.
    const std::vector<float> out = rig.Render(400);
    EXPECT_NEAR(harness::Cents(harness::PitchHz(out, kPlaitsSampleRate), c.hz), 0.0, 2.0)
        << c.note << " " << int(c.mode);
  }
}

TEST(SixOpVoice, FirstRenderAfterAPatchChangeIsSilentThenItSounds) {
  VoiceRig rig(SinePatch());
  rig.parameters.gate = true;
  const std::vector<float> first = rig.Render(1);
  // That first render applies the patch and returns before writing, so the peak is exactly 0.
  EXPECT_EQ(harness::Peak(first), 0.0f);
  const std::vector<float> next = rig.Render(40);
  EXPECT_GT(harness::Peak(next), 0.3f);
  EXPECT_TRUE(harness::AllFinite(next));
}

TEST(SixOpVoice, SelfFeedbackBendsTheSineOnlyWhenOn) {
  // Operator 6 (stored first) feeds back on itself in algorithm 32.
  auto centroid = [](int feedback) {
    Dx7Patch p = SinePatch();
    // Operator 1 is silenced and operator 6 raised, so only the self-feeding operator sounds.
    p.op[5].output_level = 0;
    p.op[0].output_level = 99;
    p.feedback = static_cast<uint8_t>(feedback);
    VoiceRig rig(p);
    rig.parameters.sustain = true;
    return harness::SpectralCentroidHz(rig.Render(400), kPlaitsSampleRate);
  };
  const double c4 = 261.63;
  // Feedback 0 leaves a sine near C4, the pitch of note 60.
  EXPECT_NEAR(centroid(0), c4, 5.0);   // a plain sine
  EXPECT_GT(centroid(7), 3.0 * c4);    // rich in harmonics
}

TEST(SixOpVoice, LevelsCapAtTheHeadroomAndScaleWithTheKeyboard) {
  struct Case {
    const char* name;
    float brightness;
    uint8_t depth;
    uint8_t curve;
    float note;
    float level;  // operator 1's level on the internal scale, gate held
  };
  // Output level 99: internal 127, envelope level (127 + 126 - 133) / 8 = 15.
  const Case cases[] = {
      {"carrier ignores brightness", 1.0f, 0, 0, 60.0f, 15.0f},
      {"no depth, no scaling", 0.5f, 0, 0, 30.0f, 15.0f},
      {"zero at the break point + 15", 0.5f, 99, 0, 54.0f, 15.0f},
      {"-LIN twelve notes above", 0.5f, 99, 0, 66.0f, 15.0f - 0.125f * 12 * 0.02677f * 99},
      {"+LIN capped by the headroom", 0.5f, 99, 3, 66.0f, 15.0f},
  };
  // Note 66 lies 12 above break point + 15. Curve 0 lowers the level by 0.125 × 12 × 0.02677 × 99
  // ≈ 3.98. Curve 3 would raise it as much, but the headroom is 0, so it stays at 15.
  for (const Case& c : cases) {
    Dx7Patch p = SinePatch();
    p.op[5].break_point = 39;  // break + 15 = note 54
    p.op[5].right_depth = c.depth;
    p.op[5].right_curve = c.curve;
    // No velocity sensitivity and a carrier operator leave only envelope plus keyboard scaling in
    // the level.
    p.op[5].velocity_sensitivity = 0;
    VoiceRig rig(p);
    rig.parameters.gate = true;
    rig.parameters.note = c.note;
    rig.parameters.brightness = c.brightness;
    // 400 held blocks let the envelope settle before level(5) is read.
    rig.Render(400);
    EXPECT_NEAR(rig.voice.level(5), c.level, 1e-3f) << c.name;
  }
}

TEST(SixOpVoice, GateRisingInTheReleaseRestartsFromTheCurrentLevel) {
  Dx7Patch p = SinePatch();
  p.op[5].rate[0] = 40;  // a slow attack shows where it starts
  p.op[5].rate[3] = 30;
  VoiceRig rig(p);
  rig.parameters.gate = true;
  rig.Render(400);
  rig.parameters.gate = false;
  rig.Render(50);
  // After 50 release blocks the level sits between 3 and 15. A restart from zero or from full
  // would then be plainly told apart.
  const float released = rig.voice.op_envelope(5).Value();
  EXPECT_LT(released, 15.0f);
  EXPECT_GT(released, 3.0f);
  rig.parameters.gate = true;
  // One block after the rising gate the envelope is back in stage 0, less than one unit above the
  // released level rather than restarted from silence.
  rig.Render(1);
  EXPECT_EQ(rig.voice.op_envelope(5).stage(), 0);
  EXPECT_GE(rig.voice.op_envelope(5).Value(), released);
  EXPECT_LT(rig.voice.op_envelope(5).Value(), released + 1.0f);
}

TEST(SixOpEnvelope, StageIncrements) {
  const uint8_t rates[4] = {99, 50, 50, 50};
  struct Case {
    const char* name;
    uint8_t levels[4];
    int stage;
    float increment;
  };
  // Rate 50: m = 32, (4 + 0) << 10 = 4096 / 2^24 per sample.
  const float base = 4096.0f / 16777216.0f;
  const Case cases[] = {
      {"equal levels", {80, 80, 80, 80}, 1, base * 0.6f},
      {"falling", {99, 80, 80, 0}, 1, base / (15.0f - 12.75f)},
      // Rate 99: m = 63, (4 + 3) << 17; rising from the floor 6.7 to 15.
      {"rising from silence", {99, 99, 99, 0}, 0, 917504.0f / 16777216.0f * 7.2f / 8.3f},
      {"rising below the floor", {10, 5, 5, 0}, 0, 1.0f},
  };
  for (const Case& c : cases) {
    SixOpEnvelope e;
    // Scale 1 with the operator flag, as the voice sets up operator envelopes at 44.1 kHz.
    e.Init(1.0f, true);
    e.SetOperator(rates, c.levels, 127);
    // Relative tolerance of one part per million.
    EXPECT_NEAR(e.increment(c.stage), c.increment, 1e-6f * c.increment) << c.name;
  }
  // Equal levels with level 1 at 0 run stage 0 twenty times faster.
  const uint8_t zero[4] = {0, 0, 0, 0};
  const uint8_t slow[4] = {50, 50, 50, 50};
  SixOpEnvelope e;
  e.Init(1.0f, true);
  e.SetOperator(slow, zero, 127);
  EXPECT_NEAR(e.increment(0), base * 0.6f * 20.0f, 1e-9f);
  EXPECT_NEAR(e.increment(1), base * 0.6f, 1e-9f);
}

TEST(SixOpVoice, FastPowersOfTwo) {
  struct Case {
    float x, fast1, fast2;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 1.0f},
      {1.0f, 2.0f, 2.0f},
      {-1.0f, 0.5f, 0.5f},
      {0.5f, 1.5f, 1.0f + 0.5f * (0.6565f + 0.3435f * 0.5f)},
      {-2.5f, 0.1875f, 0.125f * (1.0f + 0.5f * (0.6565f + 0.3435f * 0.5f))},
  };
  for (const Case& c : cases) {
    // Whole numbers are exact in both. Between them Pow2Fast1 is linear: 0.5 gives 1.5, and -2.5
    // gives 0.125 × 1.5. Pow2Fast2 uses its quadratic mantissa.
    EXPECT_FLOAT_EQ(Pow2Fast1(c.x), c.fast1) << c.x;
    EXPECT_FLOAT_EQ(Pow2Fast2(c.x), c.fast2) << c.x;
  }
  // Envelope control 0.5 leaves attack and decay alone, 0.3 the release.
  EXPECT_FLOAT_EQ(Pow2Fast1((0.5f - 0.5f) * 8.0f), 1.0f);
  EXPECT_FLOAT_EQ(Pow2Fast1(-8.0f * std::fabs(0.3f - 0.3f)), 1.0f);
}

TEST(SixOpLfo, SpeedAndDelayFromThePatch) {
  struct Case {
    uint8_t speed, delay;
    float frequency_hz;
    float delay_increment0, delay_increment1;  // per second
  };
  const float u = 0.005865f;
  const Case cases[] = {
      {0, 0, u * 1 * 11, 100000.0f, 100000.0f},
      {35, 0, u * 90 * 11, 100000.0f, 100000.0f},
      {99, 0, u * 255 * 16, 100000.0f, 100000.0f},
      // delay 99: x = 0, a = 16 << 1 = 32, b = 128
      {35, 99, u * 90 * 11, 32 * u, 128 * u},
      // delay 50: x = 49, a = (16 + 1) << 4 = 272, b = 256
      {35, 50, u * 90 * 11, 272 * u, 256 * u},
  };
  for (const Case& c : cases) {
    Dx7Patch p;
    // A zeroed patch, so only the LFO rate and delay vary between cases.
    std::memset(&p, 0, sizeof(p));
    p.lfo.rate = c.speed;
    p.lfo.delay = c.delay;
    SixOpLfo lfo;
    lfo.Init(kPlaitsSampleRate);
    lfo.Set(p);
    // frequency() and delay_increment() are per sample; multiplying by the sample rate gives Hz
    // and per-second rates.
    EXPECT_NEAR(lfo.frequency() * kPlaitsSampleRate, c.frequency_hz, 1e-3f) << int(c.speed);
    EXPECT_NEAR(lfo.delay_increment(0) * kPlaitsSampleRate, c.delay_increment0, 0.01f);
    EXPECT_NEAR(lfo.delay_increment(1) * kPlaitsSampleRate, c.delay_increment1, 0.01f);
  }
}

TEST(SixOpLfo, DelayedModulationFadesInAndNoDelayStartsAtOnce) {
  Dx7Patch p;
  std::memset(&p, 0, sizeof(p));
  p.lfo.rate = 50;
  p.lfo.amp_mod_depth = 99;
  p.lfo.waveform = 3;  // square: low half gives full amplitude modulation
  SixOpLfo lfo;
  lfo.Init(kPlaitsSampleRate);
  lfo.Set(p);
  // amp_mod is depth × (1 - value) × delay ramp. 0.99 means the square sits at value 0 and the
  // ramp is already full without delay.
  lfo.Step(24.0f);
  EXPECT_NEAR(lfo.amp_mod(), 0.99f, 1e-5f);  // full after the first block
  p.lfo.delay = 60;
  lfo.Set(p);
  // Phase and delay are reset by hand so the step starts at the beginning of the delayed timeline.
  // There DelayRamp returns 0 until delay_phase reaches 0.5.
  lfo.ResetPhase();
  lfo.ResetDelay();
  lfo.Step(24.0f);
  EXPECT_EQ(lfo.amp_mod(), 0.0f);
}

}  // namespace
}  // namespace fent::plaits
