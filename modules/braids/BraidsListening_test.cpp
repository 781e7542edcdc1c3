// Every braids shape as a listener hears it at the default knobs: the
// pitched shapes in tune across the keyboard, each shape's level against the
// others, and the shapes whose waves are lopsided held centred and within
// full scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <vector>

#include "modules/braids/BraidsEngine.h"
#include "modules/braids/BraidsTestPlay.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace braids_listening {

using braids_testing::Play;

double Mean(std::span<const float> x) {
  double sum = 0.0;
  for (float v : x) sum += v;
  return x.empty() ? 0.0 : sum / static_cast<double>(x.size());
}

double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-9)); }

// The level a listener compares: RMS over the first 300 ms.
double LevelDb(const harness::Recording& r) {
  return Db(harness::Rms(std::span<const float>(r.left).first(14400)));
}

// Pitched shapes at TIMBRE and COLOR 0.5. Left out: the detuned pairs and
// swarms (SQR PULSE, SAW SWARM), the formant and vowel shapes whose formant
// outweighs the fundamental (ZERO PKF/BPF/HPF, VOWEL), the FM shapes whose
// default ratio is not a harmonic one, TOY, the noises and drums, the bell,
// and DIGI MOD, whose data symbols jump the carrier's phase.
TEST(BraidsListening, PitchedShapesAtDefaultKnobsPlayInTuneFrom36To84) {
  const int shapes[] = {0,  1,  2,  3,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 17,
                        21, 23, 24, 28, 29, 30, 31, 33, 37, 38, 39, 40};
  for (int shape : shapes) {
    for (float note : {36.0f, 48.0f, 60.0f, 72.0f, 84.0f}) {
      SCOPED_TRACE(testing::Message() << kBraidsShapeNames[shape] << " note " << note);
      // A second: the breath and bow noise of the physical models needs a
      // long window for a steady reading at the low notes.
      const harness::Recording r = Play(shape, note, 0.5f, 0.5f, 2000);
      const double hz = harness::PitchHz(r.left);
      ASSERT_GT(hz, 0.0);
      EXPECT_NEAR(harness::Cents(hz, harness::NoteHz(note)), 0.0, 10.0);
    }
  }
}

// The flute speaks at the played note from TIMBRE 0.25 (breathy) up to 1, and
// at either end of COLOR, from note 48 up.
TEST(BraidsListening, FlutedPlaysInTuneFromNote48) {
  struct Case {
    float timbre;
    float colour;
  };
  for (const Case c : {Case{0.25f, 0.5f}, Case{0.5f, 0.5f}, Case{1.0f, 0.5f}, Case{1.0f, 0.0f},
                       Case{1.0f, 1.0f}}) {
    for (float note : {48.0f, 54.0f, 60.0f, 66.0f, 72.0f, 78.0f, 84.0f, 90.0f, 96.0f}) {
      SCOPED_TRACE(testing::Message() << "timbre " << c.timbre << " colour " << c.colour << " note " << note);
      const harness::Recording r = Play(31, note, c.timbre, c.colour, 2000);
      EXPECT_NEAR(harness::Cents(harness::PitchHz(r.left), harness::NoteHz(note)), 0.0, 20.0);
    }
  }
}

// Bowed and blown keep their pitch at the top of the range too, where a
// sample of loop delay is worth tens of cents.
TEST(BraidsListening, BowedAndBlownStayInTuneUpTo84) {
  for (int shape : {29, 30}) {
    for (float note : {66.0f, 78.0f, 84.0f}) {
      for (float timbre : {0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << kBraidsShapeNames[shape] << " note " << note << " timbre " << timbre);
        const harness::Recording r = Play(shape, note, timbre, 0.5f, 2000);
        EXPECT_NEAR(harness::Cents(harness::PitchHz(r.left), harness::NoteHz(note)), 0.0, 10.0);
      }
    }
  }
}

// SUB SQR's narrowed pulse, VOSIM's pulses on their floor and the twin
// resonators at low notes once sat far off centre; each is now centred at
// the default knobs and at the corners, and within full scale at the
// default knobs.
TEST(BraidsListening, LopsidedShapesAreCentredWithinFullScale) {
  const float corners[][2] = {{0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  for (int shape : {5, 21, 42}) {
    for (const auto& k : corners) {
      for (float note : {24.0f, 36.0f, 60.0f, 84.0f}) {
        SCOPED_TRACE(testing::Message() << kBraidsShapeNames[shape] << " timbre " << k[0] << " colour " << k[1]
                                        << " note " << note);
        // Two seconds: TWIN PEAKS' resonators hum close to DC at low notes,
        // so a short window reads their slow swing as an offset.
        const harness::Recording r = Play(shape, note, k[0], k[1], 4000);
        EXPECT_LT(std::fabs(Mean(r.left)), 0.06);
        if (k[0] == 0.5f && k[1] == 0.5f) EXPECT_LT(harness::Peak(r.left), 1.0f);
        EXPECT_GT(harness::Rms(r.left), 0.01f);
      }
    }
  }
}

// Each shape's level at the default knobs (printed), against the median of
// all shapes at note 60 and against its own level at note 60 across the
// keyboard.
TEST(BraidsListening, ShapeLevelsSitTogether) {
  struct Level {
    double db[3];  // notes 36, 60, 84
    float peak;
  };
  std::vector<Level> levels(kBraidsShapeCount);
  std::vector<double> at60;
  const float notes[3] = {36.0f, 60.0f, 84.0f};
  for (int shape = 0; shape < kBraidsShapeCount; ++shape) {
    Level& l = levels[shape];
    l.peak = 0.0f;
    for (int n = 0; n < 3; ++n) {
      const harness::Recording r = Play(shape, notes[n], 0.5f, 0.5f, 600);
      l.db[n] = LevelDb(r);
      l.peak = std::max(l.peak, harness::Peak(r.left));
    }
    at60.push_back(l.db[1]);
    std::printf("[ level    ] %-12s %6.1f %6.1f %6.1f dB  peak %.3f\n", kBraidsShapeNames[shape], l.db[0], l.db[1],
                l.db[2], l.peak);
  }
  std::nth_element(at60.begin(), at60.begin() + at60.size() / 2, at60.end());
  const double median = at60[at60.size() / 2];
  std::printf("[ level    ] median at note 60 %.1f dB\n", median);
  // Where the median sits with the module's output gain of 0.6: the quiet
  // shapes were trimmed up without moving it.
  EXPECT_NEAR(median, -12.4, 1.5);
  for (int shape = 0; shape < kBraidsShapeCount; ++shape) {
    SCOPED_TRACE(kBraidsShapeNames[shape]);
    const Level& l = levels[shape];
    // PLUCKED, STRUCK BELL and SNARE: a strike already near full scale
    // leaves no room to raise the decay that fills the 300 ms; FILT NOISE:
    // its resonance at the top notes likewise.
    const bool peak_limited = shape == 28 || shape == 32 || shape == 36 || shape == 41;
    EXPECT_NEAR(l.db[1], median, peak_limited ? 11.5 : 9.0);
    EXPECT_GT(l.db[0], l.db[1] - 15.0);
    EXPECT_GT(l.db[2], l.db[1] - 15.0);
  }
  // The trimmed shapes stay below the 16-bit full scale (0.6 at the output).
  for (int shape : {13, 23, 28, 29, 30, 32, 41}) EXPECT_LT(levels[shape].peak, 0.587f) << kBraidsShapeNames[shape];
}

}  // namespace braids_listening
}  // namespace fent
