// The oscillator-family models' worked figures, each model driven directly
// as the voice drives it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <set>
#include <vector>

#include "core/dsp/SemitoneRatio.h"
#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/PlaitsNoteToFrequency.h"
#include "modules/plaits/engines/AdditiveEngine.h"
#include "modules/plaits/engines/ChiptuneEngine.h"
#include "modules/plaits/engines/ChordEngine.h"
#include "modules/plaits/engines/FMEngine.h"
#include "modules/plaits/engines/GrainEngine.h"
#include "modules/plaits/engines/PhaseDistortionEngine.h"
#include "modules/plaits/engines/WaveTerrainEngine.h"
#include "modules/plaits/engines/WaveshapingEngine.h"
#include "modules/plaits/engines/WavetableEngine.h"
#include "modules/plaits/dsp/oscillators/PlaitsGrainletOscillator.h"

namespace fent::plaits {
namespace {

struct Output {
  std::vector<float> out;
  std::vector<float> aux;
  bool enveloped = false;
};

// A model with its own working memory, selected as the voice selects it.
template <typename Model>
struct Bench {
  alignas(16) uint8_t memory[kPlaitsSharedBufferSize] = {};
  Model model;
  Bench() {
    PlaitsBufferAllocator allocator(memory, sizeof memory);
    model.Init(&allocator);
    model.LoadUserData(nullptr);
    model.Reset();
  }
  Output Render(const PlaitsEngineParameters& p, int blocks) {
    Output o;
    o.out.resize(static_cast<size_t>(blocks) * kPlaitsBlockSize);
    o.aux.resize(o.out.size());
    for (int b = 0; b < blocks; ++b) {
      o.enveloped = false;
      model.Render(p, &o.out[b * kPlaitsBlockSize], &o.aux[b * kPlaitsBlockSize],
                   kPlaitsBlockSize, &o.enveloped);
    }
    return o;
  }
};

PlaitsEngineParameters Params(float note, float harmonics, float timbre, float morph,
                              int trigger = kTriggerUnpatched) {
  return {trigger, note, timbre, morph, harmonics, 0.8f};
}

// Amplitude of the component at f cycles per sample, over the last n
// samples, Hann-windowed.
double Level(const std::vector<float>& x, double f, size_t n = 8192) {
  const size_t start = x.size() - n;
  std::complex<double> sum = 0.0;
  double weight = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
    sum += w * x[start + i] * std::polar(1.0, -2.0 * std::numbers::pi * f * i);
    weight += w;
  }
  return 2.0 * std::abs(sum) / weight;
}

// Harmonics 2..8 against the fundamental.
double Distortion(const std::vector<float>& x, double f) {
  double h = 0.0;
  for (int k = 2; k <= 8; ++k) h = std::max(h, Level(x, k * f));
  return h / Level(x, f);
}

TEST(PhaseDistortionEngine, ControlsFollowTheKnobs) {
  struct Case {
    float note, harmonics, timbre, morph;
    float carrier, modulator, pulse_width, amount;
  };
  const float c69 = 0.5f * PlaitsNoteToFrequency(69.0f);
  const Case cases[] = {
      {69, 0, 0, 0, c69, 0.5f * c69, 0.5f, 0.0f},
      {69, 1, 1, 1, c69, 8.0f * c69, 0.99f, 8.0f * (1.0f - 3.8f * 8.0f * c69)},
      {69, 0.5f, 0.5f, 0.5f, c69, c69 * SemitonesToRatio(12.16f), 0.745f,
       2.0f * (1.0f - 3.8f * c69 * SemitonesToRatio(12.16f))},
      {120, 1, 1, 0, 0.5f * PlaitsNoteToFrequency(120.0f), 0.25f, 0.5f, 8.0f * (1.0f - 0.95f)},
  };
  for (const Case& c : cases) {
    const auto k = PhaseDistortionEngine::ComputeControls(
        Params(c.note, c.harmonics, c.timbre, c.morph));
    EXPECT_FLOAT_EQ(k.carrier, c.carrier);
    EXPECT_NEAR(k.modulator, c.modulator, 1e-6f * c.modulator);
    EXPECT_FLOAT_EQ(k.pulse_width, c.pulse_width);
    EXPECT_NEAR(k.amount, c.amount, 1e-5f);
  }
}

// At TIMBRE 0 both outputs are cosines; a skewed modulator (MORPH 1) bends
// only OUT's carrier phase, towards p^4.
TEST(PhaseDistortionEngine, TimbreZeroIsACosineAndMorphBendsOut) {
  const double f = PlaitsNoteToFrequency(57.0f);
  Bench<PhaseDistortionEngine> plain;
  const Output a = plain.Render(Params(57, 0.5f, 0.0f, 0.0f), 600);
  EXPECT_LT(Distortion(a.out, f), 1e-3);
  EXPECT_LT(Distortion(a.aux, f), 1e-3);
  EXPECT_NEAR(Level(a.out, f), 1.0, 0.01);
  Bench<PhaseDistortionEngine> bent;
  const Output b = bent.Render(Params(57, 0.5f, 0.0f, 1.0f), 600);
  EXPECT_GT(Distortion(b.out, f), 0.1);
  EXPECT_LT(Distortion(b.aux, f), 1e-3);
}

TEST(FMEngine, TargetsFollowTheKnobs) {
  struct Case {
    float note, harmonics, timbre, morph;
    float modulator_note, amount, feedback;
  };
  const Case cases[] = {
      {60, 0, 1, 0.5f, 24, 2.0f, 0.0f},
      {60, 1, 0.5f, 0, 72, 0.5f, -1.0f},
      {60, 30.0f / 128.0f, 0, 1, 36, 0.0f, 1.0f},
      // Modulator note 100: hf = 0.3.
      {88, 1, 1, 0.5f, 100, 2.0f * 0.09f, 0.0f},
      // Modulator note 112 and above: no modulation at all.
      {100, 1, 1, 0.5f, 112, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    const auto p = Params(c.note, c.harmonics, c.timbre, c.morph);
    const auto t = FMEngine::ComputeTargets(p);
    EXPECT_FLOAT_EQ(t.carrier_frequency, PlaitsNoteToFrequency(c.note - 24.0f));
    EXPECT_FLOAT_EQ(t.modulator_frequency, PlaitsNoteToFrequency(c.modulator_note));
    EXPECT_NEAR(t.amount, c.amount, 1e-5f) << c.note;
    EXPECT_FLOAT_EQ(t.feedback, c.feedback);
  }
}

// TIMBRE 0: OUT a pure sine at the note, AUX a pure sine an octave down.
TEST(FMEngine, TimbreZeroIsASineWithItsSubOctave) {
  Bench<FMEngine> fm;
  const double f = PlaitsNoteToFrequency(60.0f);
  const Output o = fm.Render(Params(60, 0.7f, 0.0f, 0.5f), 600);
  EXPECT_NEAR(Level(o.out, f), 1.0, 0.01);
  EXPECT_LT(Distortion(o.out, f), 1e-3);
  EXPECT_NEAR(Level(o.aux, 0.5 * f), 1.0, 0.01);
  EXPECT_LT(Distortion(o.aux, 0.5 * f), 1e-3);
  // With an index the carrier grows sidebands.
  Bench<FMEngine> driven;
  const Output d = driven.Render(Params(60, 30.0f / 128.0f, 0.6f, 0.5f), 600);
  EXPECT_GT(Distortion(d.out, f), 0.05);
}

TEST(WaveshapingEngine, AntiAliasGainFallsAsACube) {
  struct Case {
    float f0, factor, order, gain;
  };
  const Case cases[] = {
      {0.001f, 3.0f, 16.0f, 1.0f},
      {0.5f / 16.0f / 3.0f, 3.0f, 16.0f, 1.0f},
      {0.5f / 3.0f, 3.0f, 16.0f, 0.0f},
      {0.3f / 4.0f, 4.0f, 12.0f, std::pow(1.0f - (0.3f - 0.5f / 12.0f) / (0.5f - 0.5f / 12.0f), 3.0f)},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(WaveshapingEngine::AntiAliasGain(c.f0, c.factor, c.order), c.gain, 1e-5f);
  }
}

// TIMBRE 0: overtone gain 0, AUX is the sine of the triangle (a sine), and
// the folder barely touches OUT.
TEST(WaveshapingEngine, TimbreZeroLeavesAuxASine) {
  Bench<WaveshapingEngine> ws;
  const double f = PlaitsNoteToFrequency(48.0f);
  const Output o = ws.Render(Params(48, 0.5f, 0.0f, 0.5f), 600);
  EXPECT_NEAR(Level(o.aux, f), 1.0, 0.02);
  EXPECT_LT(Distortion(o.aux, f), 0.01);
  // Folder gain 0.03: the index stays within 0.5 +- 0.03, the fold's centre.
  float peak = 0.0f;
  for (float v : o.out) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, WaveshapingEngine::Fold(0.53f, false), 0.03f);
  EXPECT_LT(peak, 0.97f);
  // Full TIMBRE folds it into many harmonics.
  Bench<WaveshapingEngine> folded;
  const Output d = folded.Render(Params(48, 0.5f, 1.0f, 0.5f), 600);
  EXPECT_GT(Distortion(d.out, f), 0.3);
}

TEST(AdditiveEngine, AuxHoldsOnlyTheOrganHarmonics) {
  Bench<AdditiveEngine> additive;
  const double f = PlaitsNoteToFrequency(48.0f);
  const Output o = additive.Render(Params(48, 0.0f, 0.5f, 0.0f), 1200);
  double strongest = 0.0;
  for (int k = 1; k <= 12; ++k) strongest = std::max(strongest, Level(o.aux, k * f));
  for (int k = 1; k <= 12; ++k) {
    const bool listed = k <= 4 || k % 2 == 0;
    if (listed) {
      EXPECT_GT(Level(o.aux, k * f), 0.05 * strongest) << k;
    } else {
      EXPECT_LT(Level(o.aux, k * f), 1e-3 * strongest) << k;
    }
  }
  // OUT holds all 24.
  for (int k = 1; k <= 24; ++k) EXPECT_GT(Level(o.out, k * f), 1e-3) << k;
}

// Settled levels of the spectral envelope: the harmonics that sound.
TEST(AdditiveEngine, EnvelopeWidthAndCentre) {
  struct Case {
    float centroid, slope, bumps;
    std::set<int> sounding;
  };
  const Case cases[] = {
      // MORPH 1, HARMONICS 0: slope 2, only within half a position of the centre.
      {10.75f / 22.5f, 2.0f, 0.0f, {11}},
      {0.0f, 2.0f, 0.0f, {0}},
      {1.0f, 2.0f, 0.0f, {23}},
      // Slope 0.2 (margin 4): within five positions of the centre, 12.
      {14.0f / 27.0f, 0.2f, 0.0f, {8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  int indices[24];
  for (int i = 0; i < 24; ++i) indices[i] = i;
  for (const Case& c : cases) {
    float a[24] = {};
    for (int i = 0; i < 20000; ++i) AdditiveEngine::UpdateAmplitudes(c.centroid, c.slope, c.bumps, a, indices, 24);
    std::set<int> sounding;
    float sum = 0.0f;
    for (int i = 0; i < 24; ++i) {
      if (a[i] > 0.0f) sounding.insert(i);
      sum += a[i];
    }
    EXPECT_EQ(sounding, c.sounding) << c.centroid << " " << c.slope;
    EXPECT_NEAR(sum, 1.0f, 0.01f);
  }
}

TEST(WavetableEngine, MapsTheScrambledFourthBank) {
  const int cases[][2] = {{0, 0}, {191, 191}, {192, 0}, {193, 101}, {194, 10}, {255, 27}};
  for (const auto& c : cases) EXPECT_EQ(WavetableEngine::MapEntry(c[0]), c[1]) << c[0];
}

// Above the middle of HARMONICS the scan is pulled onto whole waves: within
// each cell the position jumps over the middle sixteenth.
TEST(WavetableEngine, SnapsTheScanToTheGrid) {
  struct Case {
    float position, amount, snapped;
  };
  const Case cases[] = {
      {2.3f, 0.0f, 2.3f},   {2.3f, 1.0f, 2.0f},    {2.5f, 1.0f, 2.5f},  {2.53f, 1.0f, 2.98f},
      {2.47f, 1.0f, 2.02f}, {2.7f, 1.0f, 3.0f},    {2.53f, 0.5f, 2.755f}, {6.9999f, 1.0f, 7.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(WavetableEngine::SnapPosition(c.position, c.amount), c.snapped, 1e-4f)
        << c.position << " " << c.amount;
  }
}

// AUX takes only the 65 values -32/32 .. 32/32.
TEST(WavetableEngine, AuxIsQuantisedTo65Levels) {
  Bench<WavetableEngine> wavetable;
  std::set<float> values;
  for (float x : {0.0f, 0.3f, 0.7f, 1.0f}) {
    const Output o = wavetable.Render(Params(45, x, 1.0f - x, x), 200);
    for (size_t i = 0; i < o.aux.size(); ++i) {
      EXPECT_EQ(o.aux[i] * 32.0f, std::trunc(o.aux[i] * 32.0f));
      EXPECT_LE(std::fabs(o.aux[i]), 1.0f);
      EXPECT_LT(std::fabs(o.aux[i] - o.out[i]), 1.0f / 32.0f);
      values.insert(o.aux[i]);
    }
  }
  EXPECT_LE(values.size(), 65u);
  EXPECT_GT(values.size(), 40u);
}

// MORPH 0 plays divide-down only; the voices turn to wavetable one by one.
TEST(ChordEngine, VoicesFadeToWavetableInTurn) {
  struct Case {
    float morph;
    float amounts[5];
  };
  const Case cases[] = {
      {0.0f, {0, 0, 0, 0, 0}},      {0.47f, {0, 0, 0, 0, 0}},
      {0.48f, {0, 0.5f, 0, 0, 0}},  {0.5f, {0, 1, 0.5f, 0, 0}},
      {0.54f, {0, 1, 1, 1, 0.5f}},  {0.57f, {1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (int v = 0; v < 5; ++v) {
      EXPECT_NEAR(ChordEngine::WavetableAmount(v, c.morph), c.amounts[v], 1e-4f)
          << c.morph << " " << v;
    }
  }
}

TEST(ChiptuneEngine, DroneChordLetsTheGateWorkAndATriggerEnvelopesItself) {
  Bench<ChiptuneEngine> chip;
  const Output drone = chip.Render(Params(60, 0.5f, 0.5f, 0.5f), 10);
  EXPECT_FALSE(drone.enveloped);
  const Output triggered = chip.Render(Params(60, 0.5f, 0.5f, 0.5f, kTriggerRisingEdge | kTriggerHigh), 1);
  EXPECT_TRUE(triggered.enveloped);
  // At shape 0 (TIMBRE ENV centred) the model's own decay holds for ever, so
  // the voice's gate must close the note.
  chip.model.set_envelope_shape(0.0f);
  EXPECT_FALSE(chip.Render(Params(60, 0.5f, 0.5f, 0.5f, kTriggerRisingEdge | kTriggerHigh), 1).enveloped);
  chip.model.set_envelope_shape(-0.5f);
  EXPECT_TRUE(chip.Render(Params(60, 0.5f, 0.5f, 0.5f, kTriggerRisingEdge | kTriggerHigh), 1).enveloped);
}

// Each strike advances the arpeggio; TIMBRE picks mode (up, down, up-down,
// random) and range (1, 2, 4 octaves). The pattern index is TIMBRE x 12.
TEST(ChiptuneEngine, ArpeggioOrders) {
  struct Case {
    float harmonics;  // chord
    float timbre;     // pattern
    std::vector<std::pair<int, int>> steps;  // (note, octave) per strike
  };
  const float minor7 = 4.0f / 11.22f + 0.01f;  // chord 4: four notes
  const float major = 1.0f;                    // chord 10: three notes
  const Case cases[] = {
      {major, 0.5f / 12.0f, {{1, 0}, {2, 0}, {0, 0}, {1, 0}}},  // up, 1 octave
      {major, 1.5f / 12.0f, {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 0}}},  // up, 2
      {major, 3.5f / 12.0f, {{2, 0}, {1, 0}, {0, 0}, {2, 0}}},  // down, 1
      {major, 5.5f / 12.0f, {{2, 3}, {1, 3}, {0, 3}, {2, 2}}},  // down, 4
      {major, 6.5f / 12.0f, {{1, 0}, {2, 0}, {1, 0}, {0, 0}, {1, 0}, {2, 0}, {1, 0}, {0, 0}}},
      {minor7, 6.5f / 12.0f, {{1, 0}, {2, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {1, 0}}},
      {0.0f, 0.0f, {{0, 0}, {0, 0}, {0, 0}}},  // one-note chord, one octave
  };
  for (const Case& c : cases) {
    Bench<ChiptuneEngine> chip;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      chip.Render(Params(60, c.harmonics, c.timbre, 0.5f, kTriggerRisingEdge | kTriggerHigh), 1);
      chip.Render(Params(60, c.harmonics, c.timbre, 0.5f, 0), 1);
      EXPECT_EQ(chip.model.arpeggiator().note(), c.steps[i].first) << c.timbre << " " << i;
      EXPECT_EQ(chip.model.arpeggiator().octave(), c.steps[i].second) << c.timbre << " " << i;
    }
  }
  // Random: never the same note and octave twice running.
  Bench<ChiptuneEngine> chip;
  std::pair<int, int> previous{-1, -1};
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < 200; ++i) {
    chip.Render(Params(60, minor7, 11.5f / 12.0f, 0.5f, kTriggerRisingEdge | kTriggerHigh), 1);
    const std::pair<int, int> now{chip.model.arpeggiator().note(), chip.model.arpeggiator().octave()};
    EXPECT_NE(now, previous);
    previous = now;
    seen.insert(now);
  }
  EXPECT_EQ(seen.size(), 16u);  // four notes over four octaves
}

// The arpeggio voice plays the sorted chord note at its octave; the bass
// follows the octave an octave down.
TEST(ChiptuneEngine, ArpeggioNotePitch) {
  Bench<ChiptuneEngine> chip;
  chip.model.set_envelope_shape(ChiptuneEngine::kNoEnvelope);
  // Up over two octaves on a major chord: strikes 1..3 give notes 1, 2, then
  // 0 an octave up.
  for (int i = 0; i < 3; ++i) {
    chip.Render(Params(48, 1.0f, 1.5f / 12.0f, 0.5f, kTriggerRisingEdge | kTriggerHigh), 1);
  }
  const Output o = chip.Render(Params(48, 1.0f, 1.5f / 12.0f, 0.5f, kTriggerHigh), 800);
  const double f = PlaitsNoteToFrequency(48.0f);
  EXPECT_GT(Level(o.out, 2.0 * f), 0.3);
  EXPECT_LT(Level(o.out, f), 0.05);
  EXPECT_GT(Level(o.aux, f), 0.3);  // bass: root x 0.5 x octave 2
}

// The model's own decay, set by TIMBRE ENV: 2.0 none; positive shapes
// decay both outputs, negative ones OUT only; larger magnitudes decay faster.
TEST(ChiptuneEngine, EnvelopeShapes) {
  struct Case {
    float shape;
    bool out_decays;
    bool aux_decays;
  };
  const Case cases[] = {
      {ChiptuneEngine::kNoEnvelope, false, false},
      {1.0f, true, true},
      {-1.0f, true, false},
  };
  for (const Case& c : cases) {
    Bench<ChiptuneEngine> chip;
    chip.model.set_envelope_shape(c.shape);
    chip.Render(Params(60, 0.0f, 0.0f, 0.5f, kTriggerRisingEdge | kTriggerHigh), 1);
    const Output early = chip.Render(Params(60, 0.0f, 0.0f, 0.5f, kTriggerHigh), 200);
    const Output late = chip.Render(Params(60, 0.0f, 0.0f, 0.5f, kTriggerHigh), 200);
    const double out_ratio = Level(late.out, PlaitsNoteToFrequency(60.0f), 4096) /
                             Level(early.out, PlaitsNoteToFrequency(60.0f), 4096);
    const double aux_ratio = Level(late.aux, 0.5 * PlaitsNoteToFrequency(60.0f), 4096) /
                             Level(early.aux, 0.5 * PlaitsNoteToFrequency(60.0f), 4096);
    EXPECT_EQ(out_ratio < 0.5, c.out_decays) << c.shape << " " << out_ratio;
    EXPECT_EQ(aux_ratio < 0.5, c.aux_decays) << c.shape << " " << aux_ratio;
  }
}

TEST(GrainletOscillator, WindowShapes) {
  struct Case {
    float carrier, formant, shape, bleed, value;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 1.0f, 0.0f, 0.0f},      // half-cycle window at its start
      {0.0f, 0.0f, 1.0f, 1.0f, 0.25f},     // the carrier bleeds through
      {0.5f, 0.25f, 1.0f, 0.0f, 0.25f},    // window top x formant crest
      {0.5f, 0.25f, 0.0f, 0.0f, 0.0f},     // shape 0: a short pulse, over by mid-cycle
      {0.02f, 0.25f, 0.0f, 0.0f, 0.25f * (1.0f + std::sin(2.0f * 3.14159265f * 1.07f))},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(PlaitsGrainletOscillator::Grainlet(c.carrier, c.formant, c.shape, c.bleed), c.value,
                2e-3f)
        << c.carrier << " " << c.shape;
  }
}

// The path strays up to about 1.41 times the radius off its circle's axes;
// the wavetable terrains hold their reads inside the bank wherever it goes.
TEST(WaveTerrainEngine, TerrainsStayFiniteBeyondTheirEdges) {
  Bench<WaveTerrainEngine> terrain;
  for (int k = 0; k < WaveTerrainEngine::kTerrains; ++k) {
    for (float x : {-1.5f, -1.0f, 0.0f, 0.999f, 1.0f, 1.42f}) {
      for (float y : {-1.5f, -1.0f, 0.0f, 1.0f, 1.42f}) {
        const float v = terrain.model.Terrain(k, x, y);
        EXPECT_TRUE(std::isfinite(v)) << k;
        EXPECT_LT(std::fabs(v), 4.0f) << k << " " << x << " " << y;
      }
    }
  }
  EXPECT_NEAR(terrain.model.Terrain(0, 0.0f, 0.0f), 0.0f, 1e-6f);
  EXPECT_EQ(terrain.model.Terrain(8, 0.0f, 0.0f), 0.0f);  // no user terrain
}

// Mean harmonic number, weighted by level, over the first 16.
double HarmonicCentroid(const std::vector<float>& x, double f) {
  double weighted = 0.0, total = 0.0;
  for (int k = 1; k <= 16; ++k) {
    const double level = Level(x, k * f);
    weighted += k * level;
    total += level;
  }
  return weighted / total;
}

// A wider path (TIMBRE) crosses more of the terrain's hills: brighter.
TEST(WaveTerrainEngine, RadiusFollowsTimbre) {
  const double f = PlaitsNoteToFrequency(48.0f);
  double previous = 0.0;
  for (float timbre : {0.0f, 0.5f, 1.0f}) {
    Bench<WaveTerrainEngine> terrain;
    const Output o = terrain.Render(Params(48, 0.2f, timbre, 0.5f), 600);
    const double centroid = HarmonicCentroid(o.out, f);
    EXPECT_GT(centroid, previous + 0.5) << timbre;
    previous = centroid;
  }
}

}  // namespace
}  // namespace fent::plaits
