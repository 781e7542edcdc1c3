#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <vector>

#include "modules/elements/ElementsExciter.h"
#include "modules/elements/ElementsModalResonator.h"
#include "modules/elements/ElementsMultistageEnvelope.h"
#include "modules/elements/ElementsPart.h"
#include "modules/elements/ElementsPeakGuard.h"
#include "modules/elements/ElementsReverb.h"
#include "modules/elements/ElementsResonatorVoice.h"
#include "modules/elements/ElementsSampleSynth.h"
#include "modules/elements/ElementsSamples.h"
#include "modules/elements/ElementsTables.h"
#include "modules/rings/RingsReverbSwell.h"

namespace fent::elements {
namespace {

using rings::reverb_swell::TailSwellHz;

TEST(ElementsTables, WorkedFigures) {
  struct Case {
    const char* what;
    float value;
    float expected;
    float tolerance;
  };
  const Case cases[] = {
      {"rate 0", EnvelopeRateTable()[0], 1.0f, 1e-6f},
      {"rate 64", EnvelopeRateTable()[64], 1.0f / 71.37f, 1e-6f},
      {"rate 128", EnvelopeRateTable()[128], 1.0f / 799.1f, 1e-8f},
      {"rate 256", EnvelopeRateTable()[256], 1.0f / 16000.0f, 1e-9f},
      {"shape 1 end", EnvelopeShapeTable(1)[256], 1.0f, 1e-6f},
      {"shape 2 middle", EnvelopeShapeTable(2)[128], std::pow(0.5f, 3.32f), 1e-6f},
      {"accent 0", AccentGain(0.0f), std::pow(10.0f, -0.75f), 1e-5f},
      {"accent 128", AccentGain(128.0f), 1.0f, 1e-5f},
      {"accent 256", AccentGain(256.0f), std::pow(10.0f, 0.75f), 1e-4f},
      {"impulse 0", ImpulseGainTable()[0], 420.0f, 1e-3f},
      {"impulse 32", ImpulseGainTable()[32], 193.09f, 1e-3f},
      {"impulse 128", ImpulseGainTable()[128], 18.77f, 1e-4f},
      {"impulse 192", ImpulseGainTable()[192], 4.03f, 1e-5f},
      {"impulse 256", ImpulseGainTable()[256], 1.1887f, 1e-5f},
      {"filter r 0", ExciterFilterRTable()[0], 2.0f, 1e-6f},
      {"filter r 256", ExciterFilterRTable()[256], 0.002f, 1e-6f},
      {"filter g 0", ExciterFilterGTable()[0], std::tan(3.14159265f * 0.001f), 1e-7f},
      {"note 69", PartNoteFrequency(69.0f), 440.0f / 32000.0f, 1e-7f},
      {"note 81", PartNoteFrequency(81.0f), 880.0f / 32000.0f, 1e-6f},
      {"note cap", PartNoteFrequency(140.0f), 0.375f, 0.0f},
      {"detune 0", OminousDetuneTable()[0], -24.0f, 0.0f},
      {"detune 32", OminousDetuneTable()[32], 0.0f, 0.0f},
      {"detune 64", OminousDetuneTable()[64], 24.0f, 0.0f},
      {"decimation centre", DecimationFilter()[50], 0.099422f, 1e-6f},
      {"decimation first", DecimationFilter()[0], -0.001859f, 1e-7f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, c.tolerance) << c.what;
  float sum = 0.0f;
  for (int i = 0; i < kDecimationTaps; ++i) {
    sum += DecimationFilter()[i];
    EXPECT_FLOAT_EQ(DecimationFilter()[i], DecimationFilter()[kDecimationTaps - 1 - i]) << i;
  }
  EXPECT_NEAR(sum, 1.0049f, 1e-5f);
}

TEST(ElementsPart, SeedWordsGiveTheInstanceItsValues) {
  const uint32_t words[3] = {0x01234567u, 0x89ABCDEFu, 0x2468ACE0u};
  const SeededValues v = SeedValues(words, 3);
  EXPECT_FLOAT_EQ(v.signature, 0.875f);
  EXPECT_FLOAT_EQ(v.modulation_frequency, 0.000015625f);
  EXPECT_FLOAT_EQ(v.modulation_offset, 0.05f);
  EXPECT_FLOAT_EQ(v.reverb_diffusion, 0.6625f);
  EXPECT_FLOAT_EQ(v.reverb_lp, 0.825f);
}

TEST(ElementsSamples, SoundsLieInsideTheirFormatAndAreNotSilent) {
  for (int s = 0; s < kPercussionSounds; ++s) {
    const int64_t start = kPercussionStart[s];
    const int64_t end = kPercussionStart[s + 1];
    int peak = 0;
    for (int64_t i = start; i < end; ++i) peak = std::max(peak, std::abs(static_cast<int>(PercussionSample()[i])));
    EXPECT_GT(peak, 16000) << s;
  }
  EXPECT_EQ(kPercussionStart[kPercussionSounds], kPercussionLength);
  double energy = 0.0;
  for (int i = 0; i < kBreathLength; ++i) energy += std::abs(BreathSample()[i]);
  EXPECT_GT(energy / kBreathLength, 1000.0);
}

// The recordings built into the program are what their synthesis makes (one
// step of rounding apart, for another machine's maths library): a changed
// sound must be regenerated with tools/MakeElementsSamples.cpp.
TEST(ElementsSamples, BuiltInRecordingsAreWhatTheGeneratorMakes) {
  std::vector<int16_t> breath(kBreathLength), percussion(kPercussionLength);
  SynthesizeBreath(breath.data());
  SynthesizePercussion(percussion.data());
  int worst = 0;
  for (int i = 0; i < kBreathLength; ++i) worst = std::max(worst, std::abs(breath[i] - BreathSample()[i]));
  for (int i = 0; i < kPercussionLength; ++i) {
    worst = std::max(worst, std::abs(percussion[i] - PercussionSample()[i]));
  }
  EXPECT_LE(worst, 1);
}

// One exciter rendering blocks from a rising gate on.
std::vector<float> Excite(int model, float parameter, float timbre, int blocks, bool gate = true) {
  ElementsExciter e;
  e.Init();
  e.set_model(model);
  e.parameter = parameter;
  e.timbre = timbre;
  std::vector<float> out(blocks * kBlockSize);
  bool previous = false;
  for (int b = 0; b < blocks; ++b) {
    e.Process(GateFlags(gate, previous), &out[b * kBlockSize], kBlockSize);
    previous = gate;
  }
  return out;
}

TEST(ElementsExciter, PlectrumWithParameterZeroReleasesAfterSixtyFourSamples) {
  const std::vector<float> out = Excite(kExciterPlectrum, 0.0f, 1.0f, 8);
  int loudest = 0;
  for (int i = 0; i < static_cast<int>(out.size()); ++i) {
    if (std::fabs(out[i]) > std::fabs(out[loudest])) loudest = i;
  }
  EXPECT_GE(loudest, 63);
  EXPECT_LE(loudest, 66);
}

TEST(ElementsExciter, ImpulseModelsAreSilentWithoutARisingGate) {
  for (int model : {kExciterMallet, kExciterPlectrum, kExciterParticles}) {
    const std::vector<float> out = Excite(model, 0.5f, 0.5f, 50, false);
    for (float x : out) ASSERT_EQ(x, 0.0f) << model;
  }
}

TEST(ElementsExciter, SamplePlayerMalletKnobPicksAndBlendsTheSounds) {
  // Sound s alone at parameter (8 - s) / 8; halfway between two sounds the
  // output is the mean of both.
  auto render = [](float parameter) { return Excite(kExciterSamplePlayer, parameter, 29.0f / 72.0f, 100); };
  const std::vector<float> first = render(1.0f);
  const std::vector<float> second = render(0.875f);
  const std::vector<float> mix = render(0.9375f);
  for (size_t i = 0; i < mix.size(); ++i) ASSERT_NEAR(mix[i], 0.5f * (first[i] + second[i]), 1e-6f) << i;
  // At the original rate the first sound plays its samples one for one.
  for (int i = 0; i < 100; ++i) {
    ASSERT_NEAR(first[i], PercussionSample()[i] / 65536.0f, 1e-6f) << i;
  }
  const std::vector<float> last = render(0.0f);
  for (int i = 0; i < 100; ++i) {
    ASSERT_NEAR(last[i], PercussionSample()[kPercussionStart[8] + i] / 65536.0f, 1e-6f) << i;
  }
}

TEST(ElementsExciter, BreathGrainsNeverReadPastTheRecording) {
  // The furthest reach: the largest signature, a restart at the end, the
  // fastest playback (checked by the address sanitizer).
  ElementsExciter e;
  e.Init();
  e.set_model(kExciterGranularSample);
  e.signature = 0.875f;
  e.parameter = 1.0f;
  e.timbre = 1.0f;
  float out[kBlockSize];
  float peak = 0.0f;
  for (int b = 0; b < 4000; ++b) {
    e.Process(kGateHigh, out, kBlockSize);
    for (float x : out) peak = std::max(peak, std::fabs(x));
  }
  EXPECT_GT(peak, 0.01f);
  EXPECT_LE(peak, 1.0f);
}

TEST(ElementsEnvelope, ContourSetsTheExciterEnvelope) {
  struct Case {
    float contour;
    float times[3];
    float sustain_level;
    float boost;
  };
  const Case cases[] = {
      {0.0f, {0.15f, 0.27f, 0.27f}, 0.0f, 5.0f},
      {0.2f, {0.3f, 0.54f, 0.54f}, 0.0f, 3.0f},
      {0.5f, {0.45f, 0.81f, 0.81f}, 0.5f, 1.0f},
      {1.0f, {0.15f, 0.27f, 0.27f}, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    const ContourShape s = ResonatorContour(c.contour);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(s.times[i], c.times[i], 1e-6f) << c.contour;
    EXPECT_NEAR(s.levels[2], c.sustain_level, 1e-6f) << c.contour;
    EXPECT_NEAR(s.boost, c.boost, 1e-6f) << c.contour;
  }
}

TEST(ElementsEnvelope, FinishedEnvelopeHoldsItsLastLevel) {
  ElementsMultistageEnvelope env;
  env.Init();
  env.set_adsr_levels(0.0f, 1.0f, 0.5f, 0.0f);
  env.set_times(0.0f, 0.0f, 0.0f);
  EXPECT_TRUE(env.finished());
  EXPECT_EQ(env.Process(0), 0.0f);
  float peak = env.Process(kGateRising | kGateHigh);
  for (int b = 0; b < 5; ++b) peak = std::max(peak, env.Process(kGateHigh));
  EXPECT_NEAR(env.Process(kGateHigh), 0.5f, 1e-6f);  // held at the sustain point
  EXPECT_NEAR(peak, 1.0f, 1e-6f);
  env.Process(kGateFalling);
  for (int b = 0; b < 10; ++b) env.Process(0);
  EXPECT_TRUE(env.finished());
  EXPECT_EQ(env.Process(0), 0.0f);
}

TEST(ElementsResonatorVoice, ChordFollowsGeometryWithHysteresis) {
  auto voice = std::make_unique<ElementsResonatorVoice>();
  voice->Init();
  voice->set_resonator_model(kResonatorStrings);
  ElementsPatch patch;
  float silence[kBlockSize] = {}, e[kBlockSize], c[kBlockSize], s[kBlockSize];
  struct Step {
    float geometry;
    int chord;
  };
  const Step steps[] = {{0.40f, 4}, {0.455f, 4}, {0.46f, 5}, {0.445f, 5}, {0.439f, 4}, {1.0f, 10}, {0.0f, 0}};
  for (const Step& step : steps) {
    patch.resonator_geometry = step.geometry;
    voice->Process(patch, false, silence, silence, e, c, s, 0.01f, 0.5f, kBlockSize);
    EXPECT_EQ(voice->chord(), step.chord) << step.geometry;
  }
  EXPECT_FLOAT_EQ(ElementsChordInterval(10, 2), 5.0f);
  EXPECT_FLOAT_EQ(ElementsChordInterval(0, 3), 0.01f);
}

TEST(ElementsModalResonator, UpperModesRefreshOnAlternateBlocks) {
  ElementsModalResonator m;
  m.Init();
  m.set_mode_count(52);
  m.geometry = 0.25f;
  m.frequency = 0.001f;
  m.ComputeFilters();
  m.ComputeFilters();
  m.frequency = 0.002f;
  m.ComputeFilters();
  EXPECT_NEAR(m.partial(24), 25 * 0.002f, 1e-6f);  // low modes: every block
  const bool odd_fresh = std::fabs(m.partial(25) - 26 * 0.002f) < 1e-6f;
  const bool even_fresh = std::fabs(m.partial(26) - 27 * 0.002f) < 1e-6f;
  EXPECT_NE(odd_fresh, even_fresh);  // half of the upper modes wait a block
  m.ComputeFilters();
  EXPECT_NEAR(m.partial(25), 26 * 0.002f, 1e-6f);
  EXPECT_NEAR(m.partial(26), 27 * 0.002f, 1e-6f);
}

// Held inputs skip the coefficient work; whatever the order of changes, every
// mode must hold what a resonator that saw only the inputs of its last
// refresh holds (upper modes refresh on alternate calls).
TEST(ElementsModalResonator, HeldInputsKeepTheCoefficientsOfAFreshResonator) {
  struct Inputs {
    float frequency, damping;
    int modes;
  };
  const Inputs a{0.004f, 0.3f, 52}, b{0.0065f, 0.3f, 52}, c{0.004f, 0.8f, 52}, d{0.004f, 0.3f, 40};
  const std::vector<std::vector<Inputs>> sequences = {
      {a, a, a, a}, {a, a, a, b}, {a, a, a, b, a}, {a, a, a, b, a, a}, {a, b, a, b, a},
      {a, a, a, c, a}, {a, a, a, d, a}, {a, a, a, d, d, d, a}, {b, a, a, a, a, b, b, b, a}};
  for (size_t q = 0; q < sequences.size(); ++q) {
    const std::vector<Inputs>& seq = sequences[q];
    ElementsModalResonator m;
    m.Init();
    m.geometry = 0.4f;
    m.brightness = 0.6f;
    for (size_t call = 0; call < seq.size(); ++call) {
      m.frequency = seq[call].frequency;
      m.damping = seq[call].damping;
      m.set_mode_count(seq[call].modes);
      m.ComputeFilters();
    }
    // The inputs each mode was last refreshed with: the last call that had
    // it in its count, and for the upper modes also the mode's parity.
    for (int i = 0; i < seq.back().modes; ++i) {
      int last = static_cast<int>(seq.size()) - 1;
      while (last >= 0 && (i >= seq[last].modes || (i >= 25 && ((last + 1) ^ i) & 1))) --last;
      if (last < 0) continue;  // never refreshed yet
      ElementsModalResonator fresh;
      fresh.Init();
      fresh.geometry = 0.4f;
      fresh.brightness = 0.6f;
      fresh.frequency = seq[last].frequency;
      fresh.damping = seq[last].damping;
      fresh.set_mode_count(seq[last].modes);
      fresh.ComputeFilters();
      fresh.ComputeFilters();
      EXPECT_EQ(m.partial(i), fresh.partial(i)) << "sequence " << q << " mode " << i;
      EXPECT_EQ(m.mode_g(i), fresh.mode_g(i)) << "sequence " << q << " mode " << i;
    }
  }
}

TEST(ElementsModalResonator, BowedDelaysFitTheirLines) {
  struct Case {
    float frequency;
    int delay0;
  };
  for (const Case& c : {Case{1.0f / 512.0f, 512}, Case{1.0f / 2048.0f, 512}, Case{1.0f / 1536.0f, 768}}) {
    ElementsModalResonator m;
    m.Init();
    m.geometry = 0.25f;
    m.frequency = c.frequency;
    m.ComputeFilters();
    EXPECT_EQ(m.bowed_delay(0), c.delay0) << c.frequency;
  }
}

TEST(ElementsPart, SpaceSetsTheReverbAndFreezesItAtTheTop) {
  struct Case {
    float space;
    float amount;
    float time;
    float input_gain;
  };
  const Case cases[] = {{0.0f, 0.0f, 0.35f, 0.2f}, {1.0f, 0.4f, 0.83f, 0.2f}, {1.75f, 0.4f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    auto memory = std::make_unique<int16_t[]>(rings::RingsReverb::kSize);
    auto part = std::make_unique<ElementsPart>();
    part->Init(memory.get());
    part->mutable_patch()->space = c.space;
    ElementsPerformanceState perf;
    float silence[kBlockSize] = {}, out[kBlockSize], aux[kBlockSize];
    part->Process(perf, silence, silence, out, aux, kBlockSize);
    EXPECT_NEAR(part->reverb().amount, c.amount, 1e-6f) << c.space;
    EXPECT_NEAR(part->reverb().time, c.time, 1e-6f) << c.space;
    EXPECT_NEAR(part->reverb().input_gain, c.input_gain, 1e-6f) << c.space;
  }
}

TEST(ElementsPart, RunawayEnergyResetsTheResonatorsAfterOneSilentBlock) {
  auto memory = std::make_unique<int16_t[]>(rings::RingsReverb::kSize);
  auto part = std::make_unique<ElementsPart>();
  part->Init(memory.get());
  part->mutable_patch()->space = 0.0f;
  ElementsPerformanceState perf;
  float silence[kBlockSize] = {}, huge[kBlockSize], out[kBlockSize], aux[kBlockSize];
  for (float& x : huge) x = 1.0e4f;
  part->Process(perf, silence, huge, out, aux, kBlockSize);
  EXPECT_TRUE(part->panic());
  part->Process(perf, silence, silence, out, aux, kBlockSize);
  EXPECT_FALSE(part->panic());
  for (int i = 0; i < kBlockSize; ++i) {
    EXPECT_EQ(out[i], 0.0f);
    EXPECT_EQ(aux[i], 0.0f);
  }
  EXPECT_EQ(part->energy(), 0.0f);
}

// Under the ceiling the guard leaves every frame as it was; a burst at four
// times the ceiling comes out at the ceiling from its first frame, and a
// quiet tone after it is back at its own level within a third of a second.
TEST(ElementsPeakGuard, HoldsBurstsAtTheCeilingAndLetsGoAfterward) {
  constexpr float kRate = 48000.0f;
  ElementsPeakGuard guard;
  guard.Init(1.8f, kRate);
  const auto tone = [](int i, float level) { return level * std::sin(0.05f * static_cast<float>(i)); };

  std::vector<float> l(4800), r(4800);
  for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = tone(static_cast<int>(i), 1.7f);
  const std::vector<float> quiet = l;
  guard.Process(l.data(), r.data(), static_cast<int>(l.size()));
  EXPECT_FALSE(guard.limited());
  EXPECT_TRUE(l == quiet && r == quiet);

  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = tone(static_cast<int>(i), 7.2f);
    r[i] = -0.5f * l[i];
  }
  guard.Process(l.data(), r.data(), static_cast<int>(l.size()));
  EXPECT_TRUE(guard.limited());
  float peak = 0.0f;
  for (size_t i = 0; i < l.size(); ++i) peak = std::fmax(peak, std::fmax(std::fabs(l[i]), std::fabs(r[i])));
  EXPECT_NEAR(peak, 1.8f, 1e-6f);
  EXPECT_NEAR(std::fabs(l[31]), 1.8f, 1e-6f);  // the tone's first crest, already held

  // Left alone (no right channel), a tone at 0.5 comes back to its level.
  std::vector<float> after(16000);
  for (size_t i = 0; i < after.size(); ++i) after[i] = tone(static_cast<int>(i), 0.5f);
  guard.Process(after.data(), nullptr, static_cast<int>(after.size()));
  float late = 0.0f;
  for (size_t i = after.size() - 480; i < after.size(); ++i) late = std::fmax(late, std::fabs(after[i]));
  EXPECT_GT(late, 0.49f);
}

// A burst at four times the ceiling (a tone of 7.2 against 1.8, right at
// half the left and inverted), then whatever follows it, through one guard.
class PeakGuardBurst {
 public:
  static constexpr float kRate = 48000.0f;
  static constexpr float kCeiling = 1.8f;
  static constexpr float kLevel = 7.2f;
  static constexpr int kFrames = 4800;

  PeakGuardBurst() : in_l(kFrames), in_r(kFrames) {
    guard.Init(kCeiling, kRate);
    for (int i = 0; i < kFrames; ++i) {
      in_l[i] = kLevel * std::sin(0.05f * static_cast<float>(i));
      in_r[i] = -0.5f * in_l[i];
    }
    out_l = in_l;
    out_r = in_r;
    guard.Process(out_l.data(), out_r.data(), kFrames);
  }

  // The mean of out / in over frames [from, to) where the input is at least
  // floor: the gain the guard applied there.
  static float GainOver(const std::vector<float>& in, const std::vector<float>& out, int from, int to,
                        float floor) {
    double sum = 0.0;
    int n = 0;
    for (int i = from; i < to; ++i) {
      if (std::fabs(in[i]) < floor) continue;
      sum += out[i] / in[i];
      ++n;
    }
    return n > 0 ? static_cast<float>(sum / n) : -1.0f;
  }

  ElementsPeakGuard guard;
  std::vector<float> in_l, in_r, out_l, out_r;
};

// Inside the burst the wave keeps its shape: each cycle comes out as the
// same sine under one gain of about ceiling / level that barely moves within
// a cycle, the same on both sides, and only the crests' own tops reach the
// ceiling. A follower that let go at once would flatten every crest instead.
TEST(ElementsPeakGuard, ABurstKeepsItsShapeUnderOneSlowGain) {
  const PeakGuardBurst b;
  constexpr int kCycle = 126;  // frames of one cycle of the tone
  int pinned = 0;
  for (int i = 0; i < PeakGuardBurst::kFrames; ++i) {
    if (std::fabs(b.out_l[i]) > 0.999f * PeakGuardBurst::kCeiling) ++pinned;
    if (std::fabs(b.in_l[i]) > 0.1f) {
      ASSERT_NEAR(b.out_r[i] / b.in_r[i], b.out_l[i] / b.in_l[i], 1e-5f) << "one gain for both sides, frame " << i;
    }
  }
  EXPECT_LT(pinned, PeakGuardBurst::kFrames / 8) << "frames at the ceiling";

  // From the first crest on (frame 31), cycle by cycle.
  for (int start = 32; start + kCycle <= PeakGuardBurst::kFrames; start += kCycle) {
    float low = 1e9f, high = 0.0f;
    for (int i = start; i < start + kCycle; ++i) {
      if (std::fabs(b.in_l[i]) < 0.5f) continue;  // near a zero crossing the ratio says little
      const float g = b.out_l[i] / b.in_l[i];
      low = std::fmin(low, g);
      high = std::fmax(high, g);
    }
    ASSERT_GT(low, 0.24f) << "cycle from " << start;
    ASSERT_LT(high, 0.26f) << "cycle from " << start;
    ASSERT_LT(high / low, 1.03f) << "gain moves within the cycle from " << start;
  }
}

// A quiet tone straight after the burst stays held down and comes back by
// e every 60 ms, the follower's release, until it is at its own level again.
TEST(ElementsPeakGuard, AToneAfterABurstRecoversOverTheRelease) {
  PeakGuardBurst b;
  const int last = PeakGuardBurst::kFrames - 1;
  const float g0 = b.out_l[last] / b.in_l[last];  // the gain the burst ends on
  EXPECT_NEAR(g0, PeakGuardBurst::kCeiling / PeakGuardBurst::kLevel, 0.01f);

  constexpr float kQuiet = 0.5f;
  std::vector<float> in(24000), out_r(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = kQuiet * std::sin(0.05f * static_cast<float>(i) + 1.0f);
    out_r[i] = 0.25f * in[i];
  }
  std::vector<float> out_l = in;
  b.guard.Process(out_l.data(), out_r.data(), static_cast<int>(in.size()));

  const float release_frames = 0.06f * PeakGuardBurst::kRate;
  for (const float ms : {0.5f, 5.0f, 10.0f, 20.0f, 40.0f, 60.0f, 75.0f, 100.0f, 200.0f, 450.0f}) {
    const int centre = static_cast<int>(ms * 48.0f);
    const int from = std::max(0, centre - 24);
    const int to = std::min(static_cast<int>(in.size()), centre + 24);
    const float heard = PeakGuardBurst::GainOver(in, out_l, from, to, 0.3f * kQuiet);
    const float expected = std::fmin(1.0f, g0 * std::exp(static_cast<float>(centre + 1) / release_frames));
    EXPECT_NEAR(heard, expected, 0.02f * expected) << ms << " ms after the burst";
    if (ms <= 10.0f) {
      EXPECT_LT(heard, 0.31f) << ms << " ms after the burst: still held down";
    }
  }
}

}  // namespace
}  // namespace fent::elements

namespace fent::elements {
namespace {

// The space reverb's slower sweeps at 32 kHz (about 0.45 and 0.27 Hz) as a
// listener hears them in the tail of a held tone.
TEST(ElementsReverb, TailSwellsAtTheSweepRates) {
  struct Case {
    double tone_hz, swell_hz;
  };
  for (const Case& c : {Case{50.0, 0.450}, Case{100.0, 0.270}}) {
    const double swell = TailSwellHz<ElementsReverb>(32000.0, c.tone_hz);
    std::printf("[ swell    ] elements reverb tone %.0f Hz: %.3f Hz\n", c.tone_hz, swell);
    EXPECT_NEAR(swell, c.swell_hz, 0.03 * c.swell_hz) << c.tone_hz;
  }
}

}  // namespace
}  // namespace fent::elements
