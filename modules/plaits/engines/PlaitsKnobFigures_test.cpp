// Figures a listener hears against a knob, as tables, so that a one-line
// slip in a formula or a constant fails: 2-OP FM's brightness against
// MORPH's two feedback paths, the snare shell's upper modes, the six-operator
// pitch envelope's depth and rate, the LPC and phoneme-formant voices against
// the vowel knob, and each wave terrain's level and brightness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "modules/plaits/engines/FMEngine.h"
#include "modules/plaits/engines/PlaitsModelTestRig.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "modules/plaits/engines/SnareDrumEngine.h"
#include "modules/plaits/engines/SpeechEngine.h"
#include "modules/plaits/engines/WaveTerrainEngine.h"
#include "modules/plaits/fm/Dx7Patch.h"
#include "modules/plaits/fm/FmAlgorithms.h"
#include "modules/plaits/fm/SixOpVoice.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace knob_figures {

using testing::ModelParameters;
using testing::PlayModel;

constexpr double kDesignRate = 47872.34;

double DbOf(double x) { return 20.0 * std::log10(std::max(x, 1e-9)); }

// Amplitude of the component at f Hz in the last n samples (Hann window).
double AmplitudeAt(std::span<const float> x, double f, double rate, size_t n = 8192) {
  const size_t start = x.size() - n;
  double re = 0.0, im = 0.0, wsum = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
    const double phase = 2.0 * M_PI * f * static_cast<double>(i) / rate;
    re += w * x[start + i] * std::cos(phase);
    im += w * x[start + i] * std::sin(phase);
    wsum += w;
  }
  return 2.0 * std::hypot(re, im) / wsum;
}

// The strongest component within 5% of f, as a ratio of f.
double PeakNear(std::span<const float> x, double f, double rate) {
  double best = 0.0, at = 1.0;
  for (double r = 0.95; r <= 1.05; r += 0.001) {
    const double a = AmplitudeAt(x, f * r, rate);
    if (a > best) {
      best = a;
      at = r;
    }
  }
  return at;
}

// MORPH below the middle bends the modulator's frequency with the carrier
// (phase feedback 0.5 x feedback^2), above it phase-modulates the modulator
// (0.25 x feedback^2); at the middle neither path is on.
TEST(PlaitsKnobFigures, TwoOpFmBrightnessAgainstMorph) {
  struct Case {
    float morph;
    double centroid_hz;  // note 48, HARMONICS and TIMBRE 0.5
  };
  const Case cases[] = {{0.0f, 784}, {0.2f, 672}, {0.5f, 557}, {0.8f, 1623}, {1.0f, 4404}};
  for (const Case& c : cases) {
    const harness::Recording r = PlayModel<FMEngine>(ModelParameters(48.0f, 0.5f, 0.5f, c.morph), 800);
    const double centroid = harness::SpectralCentroidHz(r.left, kDesignRate);
    std::printf("[ 2-op fm  ] MORPH %.1f: centroid %.0f Hz\n", c.morph, centroid);
    EXPECT_NEAR(centroid, c.centroid_hz, 0.05 * c.centroid_hz) << "MORPH " << c.morph;
  }
}

// The shell rings five modes at 1, 2, 3.18, 4.16 and 5.62 times the note;
// at full TIMBRE all five are in the mix.
TEST(PlaitsKnobFigures, SnareShellModesSitAtTheirRatios) {
  const float note = 48.0f;
  const double f0 = harness::NoteHz(note) * testing::kRateRatio * kDesignRate / 48000.0;
  const harness::Recording r =
      PlayModel<SnareDrumEngine>(ModelParameters(note, 0.5f, 1.0f, 0.5f, kTriggerUnpatched), 1400);
  double strongest = 0.0;
  std::vector<double> amplitudes;
  for (double ratio : {1.0, 2.0, 3.18, 4.16, 5.62}) {
    const double at = PeakNear(r.left, f0 * ratio, kDesignRate);
    const double a = AmplitudeAt(r.left, f0 * ratio * at, kDesignRate);
    std::printf("[ snare    ] mode %.2f: peak at %.4f, %.1f dB\n", ratio, at * ratio, DbOf(a));
    EXPECT_NEAR(at, 1.0, 0.003) << "mode " << ratio;
    amplitudes.push_back(a);
    strongest = std::max(strongest, a);
  }
  for (double a : amplitudes) EXPECT_GT(a, 0.25 * strongest);
}

// A sine patch (algorithm 32, only the last operator sounding) with the given
// pitch envelope, played with the gate held, in blocks of 48 samples.
std::vector<float> PlaySixOp(const uint8_t rates[4], const uint8_t levels[4], float note, int blocks) {
  Dx7Patch patch = Dx7InitPatch();
  patch.op[5].output_level = 99;
  patch.algorithm = 31;
  for (int k = 0; k < 4; ++k) {
    patch.pitch_envelope.rate[k] = rates[k];
    patch.pitch_envelope.level[k] = levels[k];
  }
  FmAlgorithms algorithms;
  algorithms.Init();
  SixOpVoice voice;
  voice.Init(&algorithms, kPlaitsSampleRate);
  voice.SetPatch(&patch);
  SixOpVoiceParameters parameters;
  parameters.note = note;
  parameters.velocity = 0.8f;
  parameters.gate = true;
  std::vector<float> out;
  for (int b = 0; b < blocks; ++b) {
    float bus[3][48] = {};
    float* const buses[4] = {bus[0], bus[1], bus[2], bus[2]};
    voice.Render(parameters, buses, 48);
    out.insert(out.end(), bus[0], bus[0] + 48);
  }
  return out;
}

// Frequency from the rising zero crossings of x[from, from + n).
double CrossingHz(const std::vector<float>& x, size_t from, size_t n, double rate) {
  int first = -1, last = -1, count = 0;
  for (size_t i = from + 1; i < from + n && i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const int at = static_cast<int>(i);
      if (first < 0) first = at;
      last = at;
      ++count;
    }
  }
  return count > 1 ? (count - 1) * rate / static_cast<double>(last - first) : 0.0;
}

// Pitch envelope depth: a level held on all four stages shifts the note by
// (level - 50) / 32 octaves, stretched beyond one octave so that 0 and 99
// reach about four octaves down and up.
TEST(PlaitsKnobFigures, SixOpPitchEnvelopeDepth) {
  struct Case {
    uint8_t level;
    float note;
    double cents;
  };
  const Case cases[] = {{50, 60, 0.0},   {66, 60, 600.0},  {82, 60, 1202.5},
                        {99, 48, 4800.1}, {34, 72, -600.0}, {0, 84, -4802.9}};
  const uint8_t rates[4] = {99, 99, 99, 99};
  for (const Case& c : cases) {
    const uint8_t levels[4] = {c.level, c.level, c.level, c.level};
    const std::vector<float> out = PlaySixOp(rates, levels, c.note, 200);
    const double cents = harness::Cents(harness::PitchHz(out, kPlaitsSampleRate), harness::NoteHz(c.note));
    std::printf("[ 6-op env ] level %d: %.1f cents\n", c.level, cents);
    EXPECT_NEAR(cents, c.cents, 8.0) << "level " << int(c.level);
  }
}

// Pitch envelope rate: from an octave up (level 82 at the end of the last
// stage) to the note (50) at rate R, the octave takes
// 21.3 / (1 + 192 r (r^4 + 1/3)) seconds, r = R / 100: the pitch is half an
// octave up at half that time.
TEST(PlaitsKnobFigures, SixOpPitchEnvelopeRate) {
  for (int rate : {30, 50, 70}) {
    const double r = rate / 100.0;
    const double octave_seconds = 21.3 / (1.0 + 192.0 * r * (r * r * r * r + 0.3333));
    const uint8_t rates[4] = {static_cast<uint8_t>(rate), 99, 99, 99};
    const uint8_t levels[4] = {50, 50, 50, 82};
    const std::vector<float> out = PlaySixOp(rates, levels, 60.0f, static_cast<int>(octave_seconds * 48000.0 / 48) + 200);
    // The time at which the pitch, read over 20 ms windows, falls through
    // half an octave.
    const double half = harness::NoteHz(60.0) * std::sqrt(2.0);
    const size_t window = static_cast<size_t>(0.02 * kPlaitsSampleRate);
    double crossed = -1.0;
    for (size_t at = 0; at + window < out.size(); at += window / 8) {
      if (CrossingHz(out, at, window, kPlaitsSampleRate) < half) {
        crossed = (static_cast<double>(at) + 0.5 * window) / kPlaitsSampleRate;
        break;
      }
    }
    std::printf("[ 6-op env ] rate %d: half an octave at %.3f s (octave %.3f s)\n", rate, crossed, octave_seconds);
    EXPECT_NEAR(crossed, 0.5 * octave_seconds, 0.015 * octave_seconds + 0.005) << "rate " << rate;
  }
}

// The vowel knob through the phoneme formants (HARMONICS 1/6) and through the
// LPC lattice's vowels (HARMONICS 1/3), held: brightness and level per vowel.
TEST(PlaitsKnobFigures, SpeechAgainstTheVowelKnob) {
  struct Case {
    float harmonics;
    float morph;
    double centroid_hz;
    double level_db;
  };
  const Case cases[] = {
      {1.0f / 6.0f, 0.0f, 2102, -12.1},  {1.0f / 6.0f, 0.25f, 2626, -13.6}, {1.0f / 6.0f, 0.5f, 1983, -12.6},
      {1.0f / 6.0f, 0.75f, 1569, -18.5}, {1.0f / 6.0f, 1.0f, 4214, -15.1},  {2.0f / 6.0f, 0.0f, 3570, -5.8},
      {2.0f / 6.0f, 0.25f, 3568, -6.8},  {2.0f / 6.0f, 0.5f, 5273, -10.4},  {2.0f / 6.0f, 0.75f, 3384, -3.1},
      {2.0f / 6.0f, 1.0f, 3221, -7.1},
  };
  for (const Case& c : cases) {
    const harness::Recording r =
        PlayModel<SpeechEngine>(ModelParameters(48.0f, c.harmonics, 0.5f, c.morph, kTriggerUnpatched), 800);
    const double centroid = harness::SpectralCentroidHz(r.left, kDesignRate);
    const double level = DbOf(harness::Rms(r.left));
    std::printf("[ speech   ] HARMONICS %.3f MORPH %.2f: centroid %.0f Hz, rms %.1f dB\n", c.harmonics, c.morph,
                centroid, level);
    EXPECT_NEAR(centroid, c.centroid_hz, 0.05 * c.centroid_hz) << c.harmonics << " " << c.morph;
    EXPECT_NEAR(level, c.level_db, 1.0) << c.harmonics << " " << c.morph;
  }
}

// Each of the seven terrains on its own (HARMONICS at its start), on a
// middle path (TIMBRE and MORPH 0.5) and a wide one off centre (TIMBRE 0.9,
// MORPH 0.2): brightness and level.
TEST(PlaitsKnobFigures, WaveTerrainsHaveTheirOwnBrightnessAndLevel) {
  struct Path {
    float timbre, morph;
    double centroid_hz[7];
    double level_db[7];
  };
  const Path paths[] = {
      {0.5f, 0.5f, {696.2, 1035.2, 1028.4, 701.5, 1634.1, 2643.2, 2438.6},
       {-6.80, -2.39, -3.36, -2.14, -2.98, -3.90, -8.45}},
      {0.9f, 0.2f, {530.7, 1206.5, 1810.9, 1271.4, 2153.9, 1269.9, 2640.6},
       {-6.66, -3.63, -2.65, -3.14, -2.57, -4.27, -8.95}},
  };
  for (const Path& p : paths) {
    for (int terrain = 0; terrain < 7; ++terrain) {
      const float harmonics = static_cast<float>(terrain) / 6.9999f / 1.05f + 1e-5f;
      const harness::Recording r =
          PlayModel<WaveTerrainEngine>(ModelParameters(48.0f, harmonics, p.timbre, p.morph), 800);
      const double centroid = harness::SpectralCentroidHz(r.left, kDesignRate);
      const double level = DbOf(harness::Rms(r.left));
      std::printf("[ terrain  ] %d TIMBRE %.1f MORPH %.1f: centroid %.1f Hz, rms %.2f dB\n", terrain, p.timbre,
                  p.morph, centroid, level);
      EXPECT_NEAR(centroid, p.centroid_hz[terrain], 0.015 * p.centroid_hz[terrain]) << "terrain " << terrain;
      EXPECT_NEAR(level, p.level_db[terrain], 0.25) << "terrain " << terrain;
    }
  }
}

}  // namespace knob_figures
}  // namespace fent::plaits
