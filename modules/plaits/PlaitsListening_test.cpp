// Every plaits model as a listener hears it through the module at the
// default knobs: the pitched models in tune across the keyboard, each
// model's level against the others, and every struck note falling silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "modules/plaits/PlaitsEngine.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace plaits_listening {


using plaits::testing::ModelKnob;

double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-9)); }

harness::Recording PlayModel(int slot, float note, int blocks, bool drone, int note_off_block = -1) {
  harness::ModulePlay play;
  play.knobs = {{kPlaitsModel, ModelKnob(slot)}};
  if (drone) play.knobs.push_back({kPlaitsTrigger, 1.0f});
  play.pitch = note;
  play.note = static_cast<int>(note);
  play.velocity = 0.8f;
  play.blocks = blocks;
  play.note_off_block = note_off_block;
  return harness::PlayModule(CreatePlaitsEngine, play);
}

// Pitched models at the default knobs, held (DRONE) so the reading is
// steady. Left out: 6-OP FM I and III (their patches sound an octave down
// and as a noise), CHIPTUNE and CHORDS (chords and arpeggios), 2-OP FM (the
// default HARMONICS sits on the plateau a detuned octave up, so two partials
// beat near the fundamental), ADDITIVE (its partials centre far above the
// fundamental), SPEECH, SWARM, the noises, the inharmonic string and modal
// resonator, and the kick, whose self modulation raises it by design.
TEST(PlaitsListening, PitchedModelsAtDefaultKnobsPlayInTuneFrom36To84) {
  struct Case {
    int slot;
    float lowest_note;
  };
  const Case cases[] = {{0, 36}, {1, 36}, {3, 36}, {5, 36}, {6, 36},  {8, 36},
                        {9, 36}, {11, 48}, {13, 36}, {22, 36}};  // FORMANT GRAIN: its formant outweighs note 36
  for (const Case& c : cases) {
    for (float note : {36.0f, 48.0f, 60.0f, 72.0f, 84.0f}) {
      if (note < c.lowest_note) continue;
      SCOPED_TRACE(testing::Message() << kPlaitsModelNames[c.slot] << " note " << note);
      const harness::Recording r = PlayModel(c.slot, note, 1000, true);
      const double hz = harness::PitchHz(r.left);
      ASSERT_GT(hz, 0.0);
      EXPECT_NEAR(harness::Cents(hz, harness::NoteHz(note) * plaits::testing::kRateRatio), 0.0, 10.0);
    }
  }
}

// Each model's struck level at the default knobs (printed): RMS over the
// first 300 ms, against the median of all models at note 60 and against its
// own level at note 60 across the keyboard.
TEST(PlaitsListening, ModelLevelsSitTogether) {
  constexpr int kModels = plaits::kPlaitsModelCount;
  std::vector<std::array<double, 3>> levels(kModels);
  std::vector<float> peaks(kModels, 0.0f);
  std::vector<double> at60;
  const float notes[3] = {36.0f, 60.0f, 84.0f};
  for (int slot = 0; slot < kModels; ++slot) {
    for (int n = 0; n < 3; ++n) {
      const harness::Recording r = PlayModel(slot, notes[n], 600, false);
      levels[slot][n] = Db(harness::Rms(std::span<const float>(r.left).first(14400)));
      peaks[slot] = std::max(peaks[slot], harness::Peak(r.left));
    }
    at60.push_back(levels[slot][1]);
    std::printf("[ level    ] %-14s %6.1f %6.1f %6.1f dB\n", kPlaitsModelNames[slot], levels[slot][0],
                levels[slot][1], levels[slot][2]);
  }
  std::sort(at60.begin(), at60.end());
  const double median = 0.5 * (at60[kModels / 2 - 1] + at60[kModels / 2]);
  std::printf("[ level    ] median at note 60 %.1f dB\n", median);
  // Where the median sat before the quiet models were trimmed up.
  EXPECT_NEAR(median, -17.6, 1.5);
  for (int slot = 0; slot < kModels; ++slot) {
    SCOPED_TRACE(kPlaitsModelNames[slot]);
    // PARTICLES goes through the limiter, which scales its sparse impulses
    // to a fixed peak whatever the pre-gain: no trim can raise it.
    EXPECT_NEAR(levels[slot][1], median, slot == 18 ? 11.0 : 9.0);
    EXPECT_GT(levels[slot][0], levels[slot][1] - 15.0);
    // ADDITIVE at note 84: most of its partials lie above the Nyquist limit
    // and are left out, so it falls a little further.
    EXPECT_GT(levels[slot][2], levels[slot][1] - (slot == 12 ? 16.0 : 15.0));
  }
  // The trimmed models stay below the 16-bit full scale, which velocity 0.8
  // puts at 0.87.
  for (int slot : {12, 19}) EXPECT_LT(peaks[slot], 0.86f) << kPlaitsModelNames[slot];
}

// A struck note at the default knobs, released after 300 ms, is at least
// 30 dB down two seconds later, for every model (CHIPTUNE once held for ever
// at TIMBRE ENV centred).
TEST(PlaitsListening, EveryModelFallsSilentAfterTheNote) {
  for (int slot = 0; slot < plaits::kPlaitsModelCount; ++slot) {
    SCOPED_TRACE(kPlaitsModelNames[slot]);
    const harness::Recording r = PlayModel(slot, 60.0f, 5000, false, 600);
    const std::span<const float> x(r.left);
    const double first = Db(harness::Rms(x.first(14400)));
    const double tail = Db(harness::Rms(x.last(14400)));
    EXPECT_LT(tail, first - 30.0);
  }
}

}  // namespace plaits_listening
}  // namespace fent
