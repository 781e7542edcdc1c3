/*
 * Checks the rings building blocks against worked figures: table entries and clamped reads, the
 * parabolic cosine, modal partial counts and spacing, string delay and clock, FM modulator ratios,
 * plucker comb sizing, sympathetic note layouts, per-voice mode counts, glide, the limiter,
 * string-synth chords and envelopes, and the reverb. Most tests build one object, call Init, set
 * its public fields and run 24-sample blocks before reading a figure. The parts and reverbs get a
 * separately allocated int16 buffer of RingsReverb::kSize. The last test prints and checks the
 * reverb tail's swell rate through TailSwellHz.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/dsp/SemitoneRatio.h"
#include "modules/rings/RingsDsp.h"
#include "modules/rings/RingsFmVoice.h"
#include "modules/rings/RingsLimiter.h"
#include "modules/rings/RingsModalResonator.h"
#include "modules/rings/RingsPart.h"
#include "modules/rings/RingsPlucker.h"
#include "modules/rings/RingsReverb.h"
#include "modules/rings/RingsReverbSwell.h"
#include "modules/rings/RingsString.h"
#include "modules/rings/RingsStringSynthPart.h"
#include "modules/rings/RingsTables.h"

namespace fent::rings {
namespace {

using rings::reverb_swell::TailSwellHz;

TEST(RingsTables, WorkedFigures) {
  struct Case {
    const float* table;
    int index;
    float value;
    float tolerance;
  };
  // Each row gives a table, an index, the expected entry and a tolerance. A tolerance of 0 demands
  // the exact value.
  const Case cases[] = {
      {QTable(), 0, 1.0f, 1e-6f},
      {QTable(), 128, 100.0f, 1e-3f},
      {QTable(), 256, 10000.0f, 0.1f},
      {StiffnessTable(), 0, -0.0625f, 1e-6f},
      {StiffnessTable(), 64, 0.0f, 1e-7f},
      {StiffnessTable(), 70, 0.0f, 0.0f},
      {StiffnessTable(), 77, 0.0000603f, 2e-6f},
      {StiffnessTable(), 128, 0.0366f, 2e-4f},
      {StiffnessTable(), 200, 0.3957f, 5e-4f},
      {StiffnessTable(), 230, 0.9895f, 1e-3f},
      {StiffnessTable(), 240, 1.04801f, 1e-6f},
      {StiffnessTable(), 256, 2.0f, 0.0f},
      {DelayCompensationTable(), 0, 0.25f, 1e-6f},
      {DelayCompensationTable(), 12, static_cast<float>(std::atan(0.5) / M_PI), 1e-6f},
      {SineTable(), 1024, 1.0f, 1e-6f},
      {SineTable(), 4096 + 1024, 1.0f, 1e-6f},
      {FmRatioTable(), 0, -12.0f, 0.0f},
      {FmRatioTable(), 64, 12.16f, 1e-5f},
      {FmRatioTable(), 128, 36.0f, 0.0f},
  };
  // The index is streamed so that a failing row can be told apart.
  for (const Case& c : cases) EXPECT_NEAR(c.table[c.index], c.value, c.tolerance) << c.index;
}

TEST(RingsTables, ReadsClampAtTheEnds) {
  // A knob at 1 reads the last entry, never the one past it.
  EXPECT_FLOAT_EQ(TableRead(QTable(), 1.0f, kTableSize), QTable()[256]);
  // Indices above 1 clamp to the last entry as well.
  EXPECT_FLOAT_EQ(TableRead(QTable(), 5.0f, kTableSize), QTable()[256]);
  EXPECT_FLOAT_EQ(TableRead(FmRatioTable(), 1.0f, 128), 36.0f);
  // NaN reads as x = 0, which is QTable's first entry of 1.
  EXPECT_FLOAT_EQ(TableRead(QTable(), std::nanf(""), kTableSize), 1.0f);
  // Halfway along the table reads entry 128, worked above as 100.
  EXPECT_NEAR(TableRead(QTable(), 0.5f, kTableSize), 100.0f, 1e-3f);
}

TEST(RingsDsp, ParabolicCosineFollowsTwoCosines) {
  for (float x : {0.0f, 0.1f, 0.25f, 0.4f, 0.5f, 0.6f, 0.75f, 0.9f, 1.0f}) {
    // The two-parabola shape stays within 0.12 of 2 cos(2 pi x) everywhere, and is exact at 0 and
    // 0.5.
    EXPECT_NEAR(ParabolicCosine(x), 2.0f * std::cos(2.0f * kPi * x), 0.12f) << x;
  }
  EXPECT_FLOAT_EQ(ParabolicCosine(0.0f), 2.0f);
  EXPECT_FLOAT_EQ(ParabolicCosine(0.5f), -2.0f);
}

TEST(RingsModalResonator, ModesInUseStopBelowHalfTheRate) {
  RingsModalResonator m;
  m.Init();
  m.set_mode_count(60);
  m.structure = 0.25f;  // no stretch: harmonic partials
  m.frequency = 0.01f;
  EXPECT_EQ(m.ComputeFilters(), 49);  // 49 x 0.01 < 0.49, the 50th is not
  EXPECT_NEAR(m.partial(2), 0.03f, 1e-6f);
  m.frequency = 0.5f;
  EXPECT_EQ(m.ComputeFilters(), 0);
  m.set_mode_count(0);
  EXPECT_EQ(m.ComputeFilters(), 0);
}

TEST(RingsModalResonator, StructureCompressesOrStretchesThePartials) {
  RingsModalResonator m;
  m.Init();
  m.frequency = 0.001f;
  m.structure = 0.0f;
  m.ComputeFilters();
  // Structure 0 squeezes the second partial to 0.9375 times twice the fundamental.
  EXPECT_NEAR(m.partial(1), 2.0f * 0.001f * 0.9375f, 1e-7f);
  m.structure = 1.0f;
  m.ComputeFilters();
  // Structure 1 stretches it to three times twice the fundamental.
  EXPECT_NEAR(m.partial(1), 2.0f * 0.001f * 3.0f, 1e-7f);
}

TEST(RingsModalResonator, PickupAtTheMiddleSilencesTheOddModes) {
  RingsModalResonator m;
  m.Init();
  m.set_mode_count(20);
  m.frequency = 0.01f;
  // An impulse: only sample 0 is 1, and the rest of the array is zero-initialised.
  float in[24] = {1.0f};
  float out[24], aux[24];
  m.position = 0.5f;
  float odd = 0.0f, even = 0.0f;
  for (int b = 0; b < 20; ++b) {
    m.Process(in, out, aux, 24);
    // Cleared after the first block so that the resonator rings from a single impulse.
    in[0] = 0.0f;
    for (int i = 0; i < 24; ++i) {
      // aux skips the first block and is then required to stay under a thousandth of out's summed
      // magnitude.
      if (b > 0) odd += std::fabs(aux[i]);
      even += std::fabs(out[i]);
    }
  }
  EXPECT_GT(even, 0.01f);
  EXPECT_LT(odd, 1e-3f * even);
}

TEST(RingsString, ClockAndDelayFollowThePitch) {
  struct Case {
    float hz;
    float delay;
    float clock;
  };
  // At 10 Hz the delay is held at 2044 samples, so the clock slows to 2044 x 10 / 48000, about
  // 0.426. At 220 Hz the delay is 48000 / 220, about 218.2, at full clock. At 13000 Hz the delay
  // stops at 4 samples.
  const Case cases[] = {{10.0f, 2044.0f, 2044.0f * 10.0f / 48000.0f},
                        {220.0f, 48000.0f / 220.0f, 1.0f},
                        {13000.0f, 4.0f, 1.0f}};
  for (const Case& c : cases) {
    RingsString s;
    s.Init(false);
    s.frequency = c.hz / 48000.0f;
    std::vector<float> in(24, 0.0f), out(24, 0.0f), aux(24, 0.0f);
    // Twenty blocks run before delay and clock are read, and the test expects them settled by
    // then.
    for (int b = 0; b < 20; ++b) s.Process(in.data(), out.data(), aux.data(), 24);
    EXPECT_NEAR(s.delay(), c.delay, 0.1f) << c.hz;
    EXPECT_NEAR(s.clock(), c.clock, 1e-4f) << c.hz;
  }
}

TEST(RingsString, FullDampingRingsOn) {
  RingsString s;
  s.Init(false);
  s.damping = 1.0f;
  float in[24] = {}, out[24] = {}, aux[24] = {};
  s.Process(in, out, aux, 24);
  // Full damping must give a loop gain of exactly 1, so the string never decays.
  EXPECT_FLOAT_EQ(s.damping_gain(), 1.0f);
}

TEST(RingsString, PluckedStringSoundsItsPitchInBothForms) {
  for (bool dispersive : {false, true}) {
    RingsString s;
    s.Init(dispersive);
    s.frequency = 200.0f / 48000.0f;
    s.dispersion = 0.0f;
    s.damping = 0.8f;
    std::vector<float> out(48000, 0.0f), aux(48000, 0.0f), in(48000, 0.0f);
    // The excitation is a 100-sample sine burst at half amplitude.
    for (int i = 0; i < 100; ++i) in[i] = 0.5f * std::sin(0.3f * i);
    for (int b = 0; b < 2000; ++b) s.Process(&in[b * 24], &out[b * 24], &aux[b * 24], 24);
    // Zero crossings of the settled second half.
    int crossings = 0;
    for (int i = 24001; i < 48000; ++i) crossings += (out[i - 1] < 0.0f) != (out[i] < 0.0f);
    // Half a second at 200 Hz is 100 cycles with two crossings each, so about 200 crossings.
    EXPECT_NEAR(crossings / 2.0 * 2.0, 200.0, 4.0) << dispersive;
  }
}

TEST(RingsFmVoice, RatioKnobSetsTheModulatorAndItsCap) {
  struct Case {
    float ratio;
    float frequency;
    float modulator;
  };
  // Ratio 0 gives half the carrier, ratio 1 gives eight times it, and ratio 0.5 about 2.01 times.
  // At carrier 0.1, eight times would exceed 0.5, so the modulator is capped at 0.5.
  const Case cases[] = {{0.0f, 0.01f, 0.005f}, {1.0f, 0.01f, 0.08f}, {1.0f, 0.1f, 0.5f}, {0.5f, 0.01f, 0.0201f}};
  for (const Case& c : cases) {
    RingsFmVoice v;
    v.Init();
    v.ratio = c.ratio;
    v.frequency = c.frequency;
    float in[24] = {}, out[24], aux[24];
    v.Process(in, out, aux, 24);
    EXPECT_NEAR(v.modulator_frequency(), c.modulator, c.modulator * 0.01f) << c.ratio;
  }
}

TEST(RingsFmVoice, StrikeDecaysToSilenceUnlessFullyDamped) {
  struct Case {
    float damping;
    float level_after;
  };
  // 4000 blocks of 24 samples are two seconds at 48 kHz. Damping 0.3 must reach silence, while
  // damping 1 must hold the full level.
  for (const Case& c : {Case{0.3f, 0.0f}, Case{1.0f, 1.0f}}) {
    RingsFmVoice v;
    v.Init();
    v.damping = c.damping;
    v.Strike();
    float in[24] = {}, out[24], aux[24];
    for (int b = 0; b < 4000; ++b) v.Process(in, out, aux, 24);
    EXPECT_NEAR(v.level(), c.level_after, 0.02f) << c.damping;
  }
}

TEST(RingsPlucker, HalvesItsCombUntilItFitsWhateverThePitch) {
  // The pitches run from 128 semitones below 440 Hz up to 0.3 cycles per sample. In every case the
  // comb must fit under 255 samples with a non-negative noise count.
  for (float f : {SemitonesToRatio(-128.0f) * 440.0f / 48000.0f, 0.001f, 0.3f}) {
    RingsPlucker p;
    p.Init();
    p.Trigger(f, 0.5f, 0.1f);
    EXPECT_LT(p.comb_delay(), 255.0f) << f;
    EXPECT_GE(p.noise_count(), 0) << f;
  }
}

TEST(RingsPart, SympatheticNotesFollowTheChordOrTheIntervals) {
  float notes[8];
  SympatheticNotes(60.0f, 12.0f, 2.0f + 10.0f, 2, 4, notes);  // chord 10, four voices
  EXPECT_FLOAT_EQ(notes[0], 48.0f);
  EXPECT_FLOAT_EQ(notes[1], 72.0f);
  // With this structure value, eight notes and the next argument 1, the notes must be 60 plus each
  // chord3 entry in order.
  SympatheticNotes(60.0f, 12.0f, 2.0f + 3.0f, 8, 1, notes);
  const float chord3[8] = {-12.0f, -5.0f, 0.0f, 3.0f, 7.0f, 3.01f, 12.0f, 19.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(notes[i], 60.0f + chord3[i]) << i;
  // Eight strings from the interval rule: note 0 the base, note 5 a slightly
  // detuned copy, notes 6 and 7 detuned copies of notes 1 and 2.
  SympatheticNotes(60.0f, 12.0f, 0.5f, 8, 1, notes);
  EXPECT_FLOAT_EQ(notes[0], 60.0f);
  EXPECT_FLOAT_EQ(notes[5], 60.013f);
  EXPECT_NEAR(notes[1], 63.509775f, 1e-4f);  // y = 3.5: halfway from n to n + 7.02
  EXPECT_NEAR(notes[6], notes[1] + 0.011f, 1e-5f);
  EXPECT_NEAR(notes[7], notes[2] + 0.007f, 1e-5f);
}

TEST(RingsPart, ModeCountsFollowThePolyphony) {
  struct Case {
    int polyphony;
    int modes;
  };
  for (const Case& c : {Case{1, 60}, Case{2, 28}, Case{4, 12}}) {
    // Each case gets its own reverb buffer and part, allocated on the heap.
    auto memory = std::make_unique<int16_t[]>(RingsReverb::kSize);
    auto part = std::make_unique<RingsPart>();
    part->Init(memory.get());
    part->set_polyphony(c.polyphony);
    RingsPerformanceState perf;
    RingsPatch patch;
    float in[24] = {}, out[24], aux[24];
    part->Process(perf, patch, in, out, aux, 24);
    // One, two and four voices give 60, 28 and 12 modes per modal bank.
    EXPECT_EQ(part->modal(0).mode_count(), c.modes) << c.polyphony;
  }
}

TEST(RingsPart, SmallNoteMovesGlideAndBigOnesJump) {
  auto memory = std::make_unique<int16_t[]>(RingsReverb::kSize);
  auto part = std::make_unique<RingsPart>();
  part->Init(memory.get());
  RingsPerformanceState perf;
  RingsPatch patch;
  float in[24] = {}, out[24], aux[24];
  perf.note = 60.0f;
  part->Process(perf, patch, in, out, aux, 24);
  EXPECT_FLOAT_EQ(part->voice_note(0), 60.0f);
  perf.note = 60.3f;  // small: glides through the median of four
  for (int b = 0; b < 3; ++b) part->Process(perf, patch, in, out, aux, 24);
  EXPECT_GT(part->voice_note(0), 60.0f);
  EXPECT_LT(part->voice_note(0), 60.3f);
  perf.note = 62.0f;  // big: jumps
  part->Process(perf, patch, in, out, aux, 24);
  EXPECT_FLOAT_EQ(part->voice_note(0), 62.0f);
}

TEST(RingsLimiter, LoudInputSettlesAtEightTenthsOfItsPeak) {
  RingsLimiter limiter;
  limiter.Init();
  const float peak = 3.0f;
  float out[24], aux[24];
  // 2000 blocks are one second at 48 kHz, long enough for the envelope to reach the constant peak
  // of 3.
  for (int b = 0; b < 2000; ++b) {
    for (int i = 0; i < 24; ++i) {
      out[i] = peak;
      aux[i] = peak;
    }
    limiter.Process(out, aux, 24, 1.0f);
  }
  EXPECT_NEAR(limiter.envelope(), peak, 0.01f);
  EXPECT_NEAR(out[23], 0.8f * 27.8f / 32.76f, 0.01f);  // S(0.8)
}

TEST(RingsStringSynth, ChordTableIsIndexedByTheVoiceCount) {
  struct Case {
    int voices;
    int notes;
    float chord0[3];
  };
  // NotesPerVoice gives 8, 6, 4 and 3 for one to four voices, and each row lists chord 0's first
  // three intervals for that voice count.
  const Case cases[] = {{1, 8, {-12.0f, -0.01f, 0.0f}}, {2, 6, {-12.0f, -0.01f, 0.0f}},
                        {3, 4, {-12.0f, 0.0f, 0.01f}},  {4, 3, {0.0f, 0.01f, 12.0f}}};
  for (const Case& c : cases) {
    EXPECT_EQ(NotesPerVoice(c.voices), c.notes);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(StringSynthChordInterval(c.voices, 0, i), c.chord0[i]) << c.voices;
  }
}

TEST(RingsStringSynth, EnvelopeFinishesAndHoldsSilenceUnlessSustained) {
  struct Case {
    float damping;
    float held;
  };
  // Damping 0 and 0.5 must fall silent, while 0.9995, the engine's cap for DAMPING, must keep
  // ringing.
  for (const Case& c : {Case{0.0f, 0.0f}, Case{0.5f, 0.0f}, Case{0.9995f, 1.0f}}) {
    auto memory = std::make_unique<int16_t[]>(RingsReverb::kSize);
    auto part = std::make_unique<RingsStringSynthPart>();
    part->Init(memory.get());
    RingsPerformanceState perf;
    RingsPatch patch;
    patch.damping = c.damping;
    float in[24] = {}, out[24], aux[24];
    perf.strum = true;
    // One strummed block starts the envelope, and every later block runs without a strum.
    part->Process(perf, patch, in, out, aux, 24);
    perf.strum = false;
    float energy = 0.0f;
    // 60000 blocks are 30 seconds; energy is summed over the last 1000 blocks, half a second.
    for (int b = 0; b < 60000; ++b) {
      part->Process(perf, patch, in, out, aux, 24);
      if (b >= 59000) {
        for (int i = 0; i < 24; ++i) energy += out[i] * out[i];
      }
    }
    if (c.held > 0.0f) {
      EXPECT_GT(energy, 1.0f) << c.damping;
    } else {
      EXPECT_LT(energy, 1e-6f) << c.damping;
    }
  }
}

TEST(RingsReverb, AmountZeroLeavesTheSignalAndFullAmountIsAllTank) {
  std::vector<int16_t> memory(RingsReverb::kSize, 0);
  RingsReverb reverb;
  reverb.Init(memory.data());
  reverb.input_gain = 0.2f;
  reverb.time = 0.5f;
  reverb.amount = 0.0f;
  float l[24], r[24];
  for (int i = 0; i < 24; ++i) l[i] = r[i] = 0.3f;
  reverb.Process(l, r, 24);
  // With amount 0 the input must come back exactly, even while the tanks are being fed.
  for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(l[i], 0.3f);
  // The tanks filled meanwhile; with amount 1 the dry signal is gone.
  reverb.amount = 1.0f;
  // 200 silent blocks let the tank output arrive, and with amount 1 only that output remains.
  for (int b = 0; b < 200; ++b) {
    for (int i = 0; i < 24; ++i) l[i] = r[i] = 0.0f;
    reverb.Process(l, r, 24);
  }
  float energy = 0.0f;
  for (int i = 0; i < 24; ++i) energy += l[i] * l[i];
  EXPECT_GT(energy, 0.0f);
  // Values beyond full scale saturate in the memory.
  for (int i = 0; i < 24; ++i) l[i] = r[i] = 1000.0f;
  reverb.Process(l, r, 24);
  for (int i = 0; i < 24; ++i) EXPECT_TRUE(std::isfinite(l[i]));
}

}  // namespace
}  // namespace fent::rings

namespace fent::rings {
namespace {

// The plate's tank sweeps (about 0.45 and 0.27 Hz at 48 kHz) as a listener
// hears them: the tail of a held tone swells at the slower one, and a
// higher tone at their sum.
TEST(RingsReverb, TailSwellsAtTheSweepRates) {
  struct Case {
    double tone_hz, swell_hz;
  };
  for (const Case& c : {Case{200.0, 0.272}, Case{440.0, 0.708}}) {
    // The measured rate is printed for inspection, then checked to within 3 percent.
    const double swell = TailSwellHz<RingsReverb>(48000.0, c.tone_hz);
    std::printf("[ swell    ] rings reverb tone %.0f Hz: %.3f Hz\n", c.tone_hz, swell);
    EXPECT_NEAR(swell, c.swell_hz, 0.03 * c.swell_hz) << c.tone_hz;
  }
}

}  // namespace
}  // namespace fent::rings
