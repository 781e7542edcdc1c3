// The oscillator-family models as a listener meets them: through the plaits
// module on a voice, chosen with the MODEL knob.
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "modules/plaits/PlaitsEngine.h"
#include "modules/plaits/engines/PlaitsTestTuning.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

using plaits::testing::kRateRatio;
using plaits::testing::ModelKnob;

struct Model {
  int slot;
  const char* name;
};
const Model kModels[] = {
    {1, "PHASE DIST"}, {5, "WAVE TERRAIN"}, {6, "STRING MACH"}, {7, "CHIPTUNE"},
    {9, "WAVESHAPER"}, {10, "2-OP FM"},     {11, "FORMANT GRAIN"}, {12, "ADDITIVE"},
    {13, "WAVETABLE"}, {14, "CHORDS"},
};

harness::ModulePlay Drone(int slot, float note) {
  harness::ModulePlay play;
  play.knobs = {{kPlaitsModel, ModelKnob(slot)}, {kPlaitsTrigger, 1.0f}};
  play.pitch = note;
  play.note_on_block = -1;
  play.blocks = 1500;
  return play;
}

TEST(OscillatorModels, MountedInTheirSlots) {
  std::unique_ptr<Engine> e(CreatePlaitsEngine());
  for (const Model& m : kModels) {
    float knobs[kPlaitsParamCount] = {ModelKnob(m.slot)};
    EXPECT_EQ(e->DisplayText(knobs), m.name);
  }
}

// Each model plays the note it is given, from low to high. Where a model's
// pitch lives on a channel or at an octave of its own, the case says so.
TEST(OscillatorModels, PlayInTuneAcrossTheKeyboard) {
  struct Case {
    int slot;
    std::vector<std::pair<int, float>> knobs;
    double ratio;  // heard pitch / note
    std::vector<float> notes;
  };
  const std::vector<float> low_to_high = {36.0f, 48.0f, 60.0f, 72.0f, 84.0f};
  const std::vector<float> higher = {60.0f, 66.0f, 72.0f, 84.0f, 96.0f};
  const Case cases[] = {
      {1, {}, 1.0, low_to_high},
      {5, {}, 1.0, low_to_high},
      // Divide-down oscillators tuned 0.998 of the note.
      {6, {{kPlaitsHarmonics, 0.0f}, {kPlaitsMorph, 0.0f}}, 0.998, low_to_high},
      // The stepped-triangle bass on AUX, an octave down.
      {7, {{kPlaitsOutAux, 1.0f}}, 0.5, low_to_high},
      {9, {}, 1.0, low_to_high},
      // Modulator at unison (the 0-semitone plateau): harmonic sidebands.
      {10, {{kPlaitsHarmonics, 30.0f / 128.0f}}, 1.0, low_to_high},
      {11, {{kPlaitsHarmonics, 0.1f}, {kPlaitsTimbre, 0.3f}}, 1.0, low_to_high},
      // Spectral centre below the first harmonic and no ripple: the
      // fundamental leads.
      {12, {{kPlaitsTimbre, 0.0f}, {kPlaitsHarmonics, 0.0f}}, 1.0, low_to_high},
      {13, {}, 1.0, low_to_high},
      // The root alone on AUX, at the first inversion two octaves down.
      {14,
       {{kPlaitsHarmonics, 0.0f}, {kPlaitsTimbre, 0.0f}, {kPlaitsMorph, 0.25f},
        {kPlaitsOutAux, 1.0f}},
       0.998 / 4.0,
       higher},
  };
  for (const Case& c : cases) {
    for (float note : c.notes) {
      harness::ModulePlay play = Drone(c.slot, note);
      play.knobs.insert(play.knobs.end(), c.knobs.begin(), c.knobs.end());
      const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, play);
      const harness::Listening l = harness::Listen(std::span(r.left).subspan(4800));
      const double expected = harness::NoteHz(note) * kRateRatio * c.ratio;
      EXPECT_TRUE(l.finite) << c.slot << " " << note;
      EXPECT_GT(l.rms, 0.03f) << c.slot << " " << note;
      EXPECT_LT(l.peak, 1.5f) << c.slot << " " << note;
      EXPECT_NEAR(harness::Cents(l.pitch_hz, expected), 0.0, 3.0) << c.slot << " " << note;
      EXPECT_TRUE(harness::NoEdgeClicks(l.edges, 2.0f)) << c.slot << " " << note;
    }
  }
}

// Every corner and the middle of the HARMONICS, TIMBRE and MORPH cube, with
// OUT and AUX mixed half and half: finite and bounded; the middle and the
// far corner are played twice and must come out the same.
TEST(OscillatorModels, FiniteBoundedAndRepeatableOverTheKnobGrid) {
  const float grid[] = {0.0f, 0.5f, 1.0f};
  for (const Model& m : kModels) {
    for (float h : grid) {
      for (float t : grid) {
        for (float mo : grid) {
          harness::ModulePlay play = Drone(m.slot, 50.0f);
          play.blocks = 100;
          play.knobs.insert(play.knobs.end(), {{kPlaitsHarmonics, h},
                                               {kPlaitsTimbre, t},
                                               {kPlaitsMorph, mo},
                                               {kPlaitsOutAux, 0.5f}});
          const harness::Recording a = harness::PlayModule(CreatePlaitsEngine, play);
          const std::string where = std::string(m.name) + " " + std::to_string(h) + " " +
                                    std::to_string(t) + " " + std::to_string(mo);
          EXPECT_TRUE(harness::AllFinite(a.left)) << where;
          EXPECT_LT(harness::Peak(a.left), 1.5f) << where;
          if ((h == 0.5f && t == 0.5f && mo == 0.5f) || (h == 1.0f && t == 1.0f && mo == 1.0f)) {
            const harness::Recording b = harness::PlayModule(CreatePlaitsEngine, play);
            EXPECT_TRUE(harness::Identical(a, b)) << where;
          }
        }
      }
    }
  }
}

// The three knobs swept slowly while a note plays, on both channels: no
// clicks where the control steps meet.
TEST(OscillatorModels, SweptKnobsMakeNoClicksAtBlockEdges) {
  for (const Model& m : kModels) {
    for (float aux : {0.0f, 1.0f}) {
      harness::ModulePlay play = Drone(m.slot, 55.0f);
      play.blocks = 2500;
      play.knobs.push_back({kPlaitsOutAux, aux});
      play.automation = [](int block, std::vector<float>& knobs, float&) {
        const float x = static_cast<float>(block) / 2500.0f;
        knobs[kPlaitsHarmonics] = x;
        knobs[kPlaitsTimbre] = 1.0f - x;
        knobs[kPlaitsMorph] = 0.5f + 0.5f * std::sin(6.0f * x);
      };
      const harness::Recording r = harness::PlayModule(CreatePlaitsEngine, play);
      const harness::EdgeJumps edges = harness::MeasureBlockEdges(std::span(r.left).subspan(2400));
      EXPECT_TRUE(harness::NoEdgeClicks(edges, 2.0f))
          << m.name << " aux " << aux << " edge " << edges.edge_max << "/" << edges.edge_mean
          << " inside " << edges.inside_max << "/" << edges.inside_mean;
      EXPECT_GT(harness::Rms(r.left), 0.02f) << m.name << " aux " << aux;
    }
  }
}

}  // namespace
}  // namespace fent
