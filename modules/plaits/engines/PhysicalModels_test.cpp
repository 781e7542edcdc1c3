// INHARM STRING and MODAL: the tables behind their tuning, the pitch a
// listener hears, the string voices taking turns, and the decay under MORPH.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "modules/plaits/PlaitsEngine.h"
#include "modules/plaits/dsp/physical/PlaitsModalResonator.h"
#include "modules/plaits/dsp/physical/PlaitsStiffnessTable.h"
#include "modules/plaits/engines/PlaitsModelTestRig.h"
#include "modules/plaits/engines/StringEngine.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "tests/support/ModuleHarness.h"

namespace fent::plaits {
namespace {

using testing::kRateRatio;

constexpr int kStringSlot = 19;
constexpr int kModalSlot = 20;

TEST(PlaitsStiffnessTable, SpacingFromCompressedThroughHarmonicToStretched) {
  const std::pair<float, float> cases[] = {
      {0.0f, -0.0625f}, {0.125f, -0.03125f}, {0.25f, 0.0f},  {0.28f, 0.0f},
      {0.5f, 0.036587f}, {0.9375f, 1.048008f}, {1.0f, 2.0f},
      // Out of range and NaN stay inside the table.
      {1.5f, 2.0f},     {-1.0f, -0.0625f},   {std::numeric_limits<float>::quiet_NaN(), -0.0625f},
  };
  for (const auto& [structure, expected] : cases) {
    EXPECT_NEAR(PlaitsStiffness(structure), expected, 1e-5f) << structure;
  }
}

// The amplitudes follow a cosine over the modes, computed by a recurrence
// whose step 2 cos(theta) comes from a parabola: 1.9928 for position 0.015.
TEST(PlaitsModalResonator, ModeAmplitudesFollowTheStrikePosition) {
  PlaitsModalResonator resonator;
  resonator.Init(24, 0.015f);
  const double theta = std::acos(1.9928 / 2.0);
  for (int n : {0, 5, 10, 23}) {
    const double expected = 0.125 * (1.0 + std::cos(n * theta));
    EXPECT_NEAR(resonator.amplitude(n), expected, 2e-4) << n;
  }
}

// Plays the plaits module with notes struck at the given blocks (each note's
// pitch arrives with its strike, as the rack sends it).
harness::Recording PlayNotes(int slot, std::vector<std::pair<int, float>> notes, int blocks,
                             std::vector<std::pair<int, float>> knobs) {
  std::unique_ptr<fent::Engine> engine(CreatePlaitsEngine());
  engine->Init();
  std::vector<float> k = harness::DefaultKnobs(*engine);
  k[kPlaitsModel] = static_cast<float>(slot) / 23.0f;
  for (const auto& [index, value] : knobs) k[index] = value;
  float pitch = notes.front().second;
  size_t next = 0;
  return harness::RenderBlocks(
      [&](int block, float* left, float* right, int frames) {
        if (next < notes.size() && notes[next].first == block) {
          pitch = notes[next].second;
          engine->NoteOn(static_cast<int>(pitch), 0.8f);
          ++next;
        }
        engine->Render(k.data(), left, right, frames, pitch);
      },
      blocks);
}

constexpr int kBlockFrames = harness::kControlFrames;

// A plain string (HARMONICS between 0.24 and 0.26) rings at the note across
// the keyboard and whatever its damping: the loop delay, the damping filter's
// phase and the DC blocker's phase lead add up to one period. Notes below 47.6
// Hz run a resampled loop.
TEST(StringEngine, APlainStringPlaysInTuneAcrossTheKeyboard) {
  for (float morph : {0.5f, 0.97f}) {
    for (float note : {18.0f, 24.0f, 36.0f, 48.0f, 60.0f, 72.0f, 84.0f, 96.0f}) {
      const harness::Recording r = testing::PlayModel<StringEngine>(
          testing::ModelParameters(note, 0.25f, 0.5f, morph), 1500);
      // High notes die sooner: read them early, over a shorter stretch, above
      // the rumble the DC blocker leaves after the pluck.
      const size_t window = note >= 60.0f ? 16384 : 32768;
      const double expected = harness::NoteHz(note) * kRateRatio;
      const double hz =
          harness::PitchHz(std::span(r.left).subspan(960, window), 48000.0, 0.7 * expected);
      EXPECT_NEAR(harness::Cents(hz, expected), 0.0, 2.0)
          << note << " morph " << morph;
    }
  }
}

// Three strings take turns: each strike moves to the next, the strings struck
// before ring on at their own pitches, and a fourth strike takes the first
// string back.
TEST(StringEngine, StrikesTakeTheStringsInTurn) {
  const std::vector<std::pair<int, float>> knobs = {{kPlaitsHarmonics, 0.25f},
                                                    {kPlaitsMorph, 0.9f},
                                                    {kPlaitsLpgDecay, 1.0f}};
  const int gap = 250;
  const harness::Recording three =
      PlayNotes(kStringSlot, {{0, 48.0f}, {gap, 60.0f}, {2 * gap, 67.0f}}, 3 * gap + 700, knobs);
  const std::span<const float> after_three = std::span(three.left).subspan(3 * gap * kBlockFrames);
  EXPECT_NEAR(harness::Cents(harness::PitchHz(after_three), harness::NoteHz(48) * kRateRatio),
              0.0, 10.0);

  const harness::Recording four = PlayNotes(
      kStringSlot, {{0, 48.0f}, {gap, 60.0f}, {2 * gap, 67.0f}, {3 * gap, 72.0f}}, 4 * gap + 700,
      knobs);
  const std::span<const float> after_four = std::span(four.left).subspan(4 * gap * kBlockFrames);
  EXPECT_NEAR(harness::Cents(harness::PitchHz(after_four), harness::NoteHz(60) * kRateRatio), 0.0,
              10.0);
}

TEST(StringEngine, MorphSetsTheDecayUpToEndlessSustain) {
  struct Case {
    float morph;
    float min_ratio;
    float max_ratio;
  };
  const Case cases[] = {{0.3f, 0.0f, 0.05f}, {1.0f, 0.5f, 2.0f}};
  for (const Case& c : cases) {
    // The gate held open: only the string's own loss shapes the note.
    const harness::Recording r = PlayNotes(
        kStringSlot, {{0, 48.0f}}, 4000,
        {{kPlaitsHarmonics, 0.25f}, {kPlaitsMorph, c.morph}, {kPlaitsTrigger, 0.0f}});
    const std::span<const float> x(r.left);
    const float early = harness::Rms(x.subspan(4800, 9600));
    const float late = harness::Rms(x.subspan(86400, 9600));
    EXPECT_GT(late, c.min_ratio * early) << c.morph;
    EXPECT_LT(late, c.max_ratio * early) << c.morph;
  }
}

// HARMONICS moves the modes so that the third keeps the note's third
// harmonic: compressed, the lowest mode lies above the note; harmonic, on it;
// fully stretched (stiffness 2), the lowest mode falls to f0 / 4.96 and is
// faint, and the first strong one is the second, at 2 x 3 f0 / 4.96.
TEST(ModalEngine, StructureMovesTheModesAroundTheNote) {
  const std::pair<float, double> cases[] = {
      {0.0f, 1.0 / 0.879375}, {0.27f, 1.0}, {1.0f, 6.0 / 4.96}};
  for (const auto& [harmonics, ratio] : cases) {
    // The structure glides to the knob over the first blocks; strike after.
    const harness::Recording r = PlayNotes(kModalSlot, {{800, 60.0f}}, 1800,
                                           {{kPlaitsHarmonics, harmonics}, {kPlaitsMorph, 0.7f},
                                            {kPlaitsLpgDecay, 1.0f}, {kPlaitsTimbre, 0.3f}});
    const double hz = harness::PitchHz(std::span(r.left).subspan(800 * kBlockFrames + 960));
    EXPECT_NEAR(harness::Cents(hz, harness::NoteHz(60) * kRateRatio * ratio), 0.0, 10.0)
        << harmonics;
  }
}

TEST(ModalEngine, MorphLengthensTheRing) {
  auto ring = [](float morph) {
    const harness::Recording r = PlayNotes(kModalSlot, {{0, 60.0f}}, 2000,
                                           {{kPlaitsHarmonics, 0.27f}, {kPlaitsMorph, morph},
                                            {kPlaitsLpgDecay, 1.0f}, {kPlaitsTrigger, 0.0f}});
    const std::span<const float> x(r.left);
    return harness::Rms(x.subspan(38400, 4800)) / harness::Rms(x.subspan(480, 4800));
  };
  EXPECT_LT(ring(0.2f), 0.01f);
  EXPECT_GT(ring(0.9f), 0.2f);
}

}  // namespace
}  // namespace fent::plaits
