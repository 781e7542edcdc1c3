#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/dsp/SoftClip.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;
using testing::ProbeModule;

// The probe has 4 knobs: the common knobs sit at 4..10.
constexpr int kN = 4;

class VoiceRenderTest : public ::testing::Test {
 protected:
  // These tests read the gain stage off the probe's constant level, which
  // the output's AC coupling would bleed away (tested on its own).
  VoiceRenderTest() { rig.engine->ac_coupling = false; }
  void Use(const char* id) { rig.Put(0, id); }
  ProbeModule& probe() { return rig.Probe(0); }
  VoiceState& voice() { return rig.engine->voices[0]; }
  float* knobs() { return rig.project->voice[0].values; }
  // Route r of voice 0 taking the stick value w exactly (no smoothing left).
  void StickRoute(int r, float w, float depth, int dest) {
    LfoRoute& route = rig.project->voice[0].lfo[r];
    route.source = 12;
    route.depth = depth;
    route.dest = static_cast<int16_t>(dest);
    rig.engine->stick[0].store(w);
    voice().lfo[r].value = w;
  }
  EngineTestRig rig;
};

TEST_F(VoiceRenderTest, LocksHoldKnobsExactlyAndModulationIsAddedAfterThem) {
  Use("probe");
  Step& s = rig.project->track[0][0].steps[0];
  s.on = 1;
  s.locks[0] = 0;
  s.locks[1] = 65534;
  s.locks[2] = 0;
  knobs()[0] = 0.7f;
  knobs()[1] = 0.2f;
  StickRoute(0, 1.0f, 0.5f, 2);  // +0.25 on knob 2, after its lock of 0
  rig.engine->SetPlaying(true);
  rig.Render();
  EXPECT_EQ(probe().last_params[0], 0.0f);
  EXPECT_EQ(probe().last_params[1], 1.0f);
  EXPECT_EQ(probe().last_params[2], 0.25f);
  EXPECT_EQ(probe().last_params[3], 0.5f);  // unlocked: the project value
  EXPECT_EQ(voice().shown_params[1], 1.0f);
}

TEST_F(VoiceRenderTest, RouteDepthSwingsAKnobAroundItsValueAndClamps) {
  Use("probe");
  struct Case {
    float w;
    float depth;
    float knob;
  };
  const Case cases[] = {{1.0f, 1.0f, 1.0f},   {-1.0f, 1.0f, 0.0f},  {1.0f, 0.5f, 0.75f},
                        {-1.0f, 0.5f, 0.25f}, {1.0f, -0.5f, 0.25f}, {0.4f, 1.0f, 0.7f},
                        {1.0f, NAN, 0.5f},    {1.0f, 9.0f, 1.0f}};
  for (const Case& c : cases) {
    knobs()[1] = 0.5f;
    StickRoute(0, c.w, c.depth, 1);
    rig.Render();
    EXPECT_NEAR(probe().last_params[1], c.knob, 1e-6f) << c.w << " " << c.depth;
  }
}

TEST_F(VoiceRenderTest, AmplitudeRoute) {
  Use("probe");
  struct Case {
    float w;
    float depth;
    float gain;
  };
  for (const Case& c : {Case{1.0f, 1.0f, 1.0f}, Case{-1.0f, 1.0f, 0.0f}, Case{0.0f, 1.0f, 0.5f},
                        Case{1.0f, -1.0f, 0.0f}, Case{-1.0f, 0.5f, 0.5f}}) {
    StickRoute(0, c.w, c.depth, kRouteDestAmp);
    rig.Render(2);
    EXPECT_NEAR(voice().out_left[191], 0.5f * c.gain, 1e-6f) << c.w << " " << c.depth;
  }
}

TEST_F(VoiceRenderTest, GlideJumpsAtZeroAndGlidesWithA1502msTimeConstantAtOne) {
  Use("probe");
  knobs()[kN + kCommonGlide] = 0.001f;
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.engine->NoteOn(0, 72, false, 1.0f);
  rig.Render();
  EXPECT_EQ(probe().pitches.front(), 72.0f);
  rig.engine->NoteOff(0, 72, false);
  rig.engine->NoteOff(0, 60, false);
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.Render();
  knobs()[kN + kCommonGlide] = 1.0f;
  rig.engine->NoteOn(0, 72, false, 1.0f);
  probe().ClearLog();
  rig.Render();
  ASSERT_EQ(probe().pitches.size(), 8u);
  for (int s = 0; s < 8; ++s) {
    const double left = 12.0 * std::exp(-(s + 1) * 0.0005 / 1.502);
    EXPECT_NEAR(probe().pitches[static_cast<size_t>(s)], 72.0 - left, 1e-4) << s;
  }
}

TEST_F(VoiceRenderTest, EnvelopeAttackOf1msReachesFullLevelInTwoControlSteps) {
  Use("probe_env");
  ASSERT_EQ(knobs()[kN + kCommonAmpEnvelope], 1.0f);
  knobs()[kN + kCommonAttack] = 0.0f;   // 1 ms
  knobs()[kN + kCommonSustain] = 1.0f;
  rig.Render();
  for (float x : voice().out_left) ASSERT_EQ(x, 0.0f);  // idle: silent
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.Render();
  EXPECT_NEAR(voice().out_left[23], 0.5f * 0.5f, 1e-6f);
  EXPECT_NEAR(voice().out_left[47], 0.5f, 1e-6f);
  EXPECT_EQ(voice().env_stage, kEnvDecay);
}

TEST_F(VoiceRenderTest, SustainZeroDecaysToSilenceAndStaysInTheDecayStage) {
  Use("probe_env");
  knobs()[kN + kCommonAttack] = 0.0f;
  knobs()[kN + kCommonDecay] = 0.0f;
  knobs()[kN + kCommonSustain] = 0.0f;
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.Render(20);
  EXPECT_EQ(voice().env_stage, kEnvDecay);
  EXPECT_LT(voice().env_level, 1e-6f);
  EXPECT_LT(std::fabs(voice().out_left[191]), 1e-6f);
}

TEST_F(VoiceRenderTest, ReleaseFallsToIdle) {
  Use("probe_env");
  knobs()[kN + kCommonAttack] = 0.0f;
  knobs()[kN + kCommonRelease] = 0.0f;  // 1 ms: time constant 0.3 ms
  rig.engine->NoteOn(0, 60, false, 1.0f);
  rig.Render();
  rig.engine->NoteOff(0, 60, false);
  rig.Render();
  EXPECT_EQ(voice().env_stage, kEnvIdle);
  EXPECT_EQ(voice().out_left[191], 0.0f);
}

// A rendered note falls on the time its own knob names: the decay on DECAY,
// the release on RELEASE (time constant 0.3 x the knob's time), each with
// the other knob set elsewhere so a swap between the two would show.
TEST_F(VoiceRenderTest, DecayRunsOnDecayAndReleaseOnRelease) {
  struct Case {
    bool release;
    float decay_knob, release_knob;
    double time_constant_s;
  };
  const Case cases[] = {
      {false, 0.5f, 0.75f, 0.3 * 0.1}, {false, 0.75f, 0.5f, 0.3 * 1.0},
      {true, 0.75f, 0.5f, 0.3 * 0.1},  {true, 0.5f, 0.75f, 0.3 * 1.0},
  };
  for (const Case& c : cases) {
    EngineTestRig r;
    r.Put(0, "probe_env");
    r.Probe(0).sine = true;
    float* k = r.project->voice[0].values;
    k[kN + kCommonAttack] = 0.0f;
    k[kN + kCommonDecay] = c.decay_knob;
    k[kN + kCommonRelease] = c.release_knob;
    k[kN + kCommonSustain] = c.release ? 1.0f : 0.0f;
    r.engine->NoteOn(0, 84, false, 1.0f);
    r.Render(2);
    if (c.release) r.engine->NoteOff(0, 84, false);
    // The loudest sample of each 4 ms block follows the envelope of the
    // 1 kHz tone; find when it first falls to 1/e of where it started.
    std::vector<double> peaks;
    for (int b = 0; b < 400; ++b) {
      r.Render();
      double peak = 0.0;
      for (float x : r.engine->voices[0].out_left) peak = std::max(peak, std::fabs(static_cast<double>(x)));
      peaks.push_back(peak);
    }
    const double target = peaks[0] / std::exp(1.0);
    double crossed = -1.0;
    for (size_t b = 1; b < peaks.size(); ++b) {
      if (peaks[b] > target) continue;
      const double fraction = std::log(peaks[b - 1] / target) / std::log(peaks[b - 1] / peaks[b]);
      crossed = (static_cast<double>(b - 1) + fraction) * kBlockFrames / 48000.0;
      break;
    }
    EXPECT_NEAR(crossed, c.time_constant_s, 0.05 * c.time_constant_s + 0.002)
        << (c.release ? "release" : "decay") << " DECAY " << c.decay_knob << " RELEASE "
        << c.release_knob;
  }
}

TEST_F(VoiceRenderTest, VelocityShapesTheGainOnlyWithTheEnvelopeOn) {
  struct Case {
    const char* id;
    float velocity;
    float gain;
  };
  for (const Case& c : {Case{"probe_env", 1.0f, 1.0f}, Case{"probe_env", 0.1f, 0.37f},
                        Case{"probe", 0.1f, 1.0f}, Case{"probe", 1.0f, 1.0f}}) {
    EngineTestRig r;
    r.engine->ac_coupling = false;
    r.Put(0, c.id);
    r.project->voice[0].values[kN + kCommonAttack] = 0.0f;
    r.project->voice[0].values[kN + kCommonSustain] = 1.0f;
    r.engine->NoteOn(0, 60, false, c.velocity);
    r.Render(2);
    EXPECT_NEAR(r.engine->voices[0].out_left[191], 0.5f * c.gain, 1e-6f) << c.id << " " << c.velocity;
  }
}

TEST_F(VoiceRenderTest, AGainStepIsSpreadOverTheControlStep) {
  Use("probe");  // envelope off: the gain steps from 0 to 1 at the first block
  rig.Render();
  EXPECT_NEAR(voice().out_left[0], 0.5f / 24.0f, 1e-7f);
  EXPECT_NEAR(voice().out_left[11], 0.5f * 12.0f / 24.0f, 1e-7f);
  EXPECT_EQ(voice().out_left[23], 0.5f);
  EXPECT_EQ(voice().out_left[24], 0.5f);
}

TEST_F(VoiceRenderTest, DriveAndTheOutputGuard) {
  Use("probe");
  struct Case {
    float level;
    float drive;
    float out;
  };
  const Case cases[] = {
      {0.1f, 0.0f, 0.1f},       {0.1f, 0.01f, 0.1f},   {0.1f, 1.0f, SoftClip(0.9f) / 2.5f},
      {1.0f, 1.0f, 1.0f / 2.5f}, {-1.0f, 1.0f, -1.0f / 2.5f}, {7.9f, 0.0f, 7.9f},
      {8.0f, 0.0f, 0.0f},
      {10.0f, 0.0f, 0.0f},      {-9.0f, 0.0f, 0.0f},   {NAN, 0.0f, 0.0f},
      {NAN, 0.5f, 0.0f},        {INFINITY, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    probe().level = c.level;
    knobs()[kN + kCommonDrive] = c.drive;
    rig.Render(2);
    EXPECT_NEAR(voice().out_left[100], c.out, 1e-6f) << c.level << " drive " << c.drive;
    EXPECT_TRUE(std::isfinite(voice().meter));
  }
}

TEST_F(VoiceRenderTest, SnappedPitchModulationHoldsNearTheMidpointBetweenScaleNotes) {
  Use("probe");
  rig.project->scale[0].scale = 1;  // C major: 60 and 62 around 61
  rig.project->scale[0].snap_mod = 1;
  rig.engine->NoteOn(0, 60, false, 1.0f);
  struct Case {
    float semitones;  // pitch modulation: 12 x depth x w
    float pitch;
  };
  const Case cases[] = {
      {0.0f, 60.0f},  {1.05f, 60.0f},  // 62 is nearer, but not by 0.2
      {1.2f, 62.0f},  {1.05f, 62.0f},  {0.95f, 62.0f}, {0.75f, 60.0f}, {1.1f, 60.0f},
  };
  for (const Case& c : cases) {
    StickRoute(0, c.semitones / 12.0f, 1.0f, kRouteDestPitch);
    rig.Render();
    EXPECT_EQ(probe().last_pitch, c.pitch) << c.semitones;
  }
  // Without pitch modulation no snapping happens, even between scale notes.
  rig.project->voice[0].lfo[0].dest = -1;
  rig.engine->HandleChannelMessage(0, 0xE0, 0, 72);  // bend +0.25
  rig.Render();
  EXPECT_EQ(probe().last_pitch, 60.25f);
}

TEST_F(VoiceRenderTest, VoiceInputIsTheChosenVoicesPreviousBlockAndTempoGoesToNewModules) {
  rig.Put(4, "probe");
  rig.Probe(4).level = 0.3f;
  // A module on V2 that asks for V5's audio.
  const int index = testing::TestModuleIndex("probe");
  auto* listener = new ProbeModule(testing::ProbeShape{4, 0, 1, 0, false, 4});
  listener->Init();
  delete rig.engine->SetVoiceEngine(1, index, listener);
  rig.Render();
  EXPECT_EQ(listener->input_calls, 1);
  EXPECT_EQ(listener->input_first, 0.0f);  // V5's previous block: nothing yet
  rig.Render();
  EXPECT_NEAR(listener->input_first, 0.3f / 24.0f, 1e-7f);  // V5's first block, ramp included
  EXPECT_EQ(listener->set_tempo_calls, 2);
  EXPECT_EQ(listener->last_tempo, 120.0f);
  rig.Put(6, "probe_v5");  // registered at version 5: never asked for the tempo
  rig.Render();
  EXPECT_EQ(rig.Probe(6).set_tempo_calls, 0);
}

TEST_F(VoiceRenderTest, KitLaneKnobsTakeLocksAndSubTrackRoutes) {
  Use("probe_kit");
  rig.project->voice[0].sub_values[2][1] = 0.5f;
  rig.project->voice[0].sub_values[3][0] = 0.2f;
  StickRoute(0, 1.0f, 0.5f, kRouteDestSubBase + 12 * 2 + 1);  // lane 2 knob 1 +0.25
  StickRoute(1, 1.0f, 1.0f, kRouteDestSubBase + 12 * 13);     // lane 13: not in the kit
  rig.project->voice[0].lfo[1].source = 12;
  rig.Render();
  ASSERT_NE(probe().sub_values, nullptr);
  EXPECT_EQ(probe().sub_values, &voice().sub_params[0][0]);  // a stable address
  EXPECT_NEAR(probe().sub_values[2 * 12 + 1], 0.75f, 1e-6f);
  EXPECT_EQ(probe().sub_values[3 * 12 + 0], 0.2f);
}

}  // namespace
}  // namespace fent
