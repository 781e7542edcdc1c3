// The marbles page and the image scanner as the engine runs them: every block
// after the sequencer, read by the voices' routes (sources 7..10, 11, 16..25)
// and passed on to the knobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/modulation/ImageScan.h"
#include "core/engine/LfoRoutes.h"
#include "core/modulation/MarblesModulator.h"
#include "core/project/MarblesParams.h"
#include "core/module/ParamDesc.h"
#include "core/project/SharedValue.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;

LfoRoute KnobRoute(int source, float depth) {
  LfoRoute r = {};
  r.source = static_cast<uint8_t>(source);
  r.dest = 0;  // the module's first knob
  r.depth = depth;
  return r;
}

struct SourceRig : EngineTestRig {
  SourceRig() {
    for (int v = 0; v < 5; ++v) {
      Put(v, "probe");
      project->voice[v].values[0] = 0.5f;
    }
    engine->Start(0);
  }
};

TEST(ModulationSourceRoutes, MarblesOutputsReachTheRoutesAndKnobs) {
  SourceRig rig;
  rig.project->marbles[5] = OptionValue(0, 6);  // CLOCK FREE
  rig.project->marbles[1] = 1.0f;               // T RATE: fast
  for (int k = 0; k < 4; ++k) rig.project->voice[k].lfo[0] = KnobRoute(7 + k, 1.0f);
  float seen_low = 1.0f;
  float seen_high = -1.0f;
  for (int b = 0; b < 400; ++b) {
    rig.Render();
    const MarblesOutputs& last = rig.engine->marbles_out[kControlSteps - 1];
    for (int k = 0; k < 4; ++k) {
      const LfoState& lfo = rig.engine->voices[k].lfo[0];
      ASSERT_EQ(lfo.value, last.scaled[k]) << k;
      ASSERT_EQ(lfo.pitch_value, last.values[k]) << k;
      // knob = 0.5 + depth x value x 0.5
      EXPECT_NEAR(rig.engine->voices[k].shown_params[0], 0.5f + 0.5f * last.scaled[k], 1e-5f);
    }
    seen_low = std::min(seen_low, last.scaled[0]);
    seen_high = std::max(seen_high, last.scaled[0]);
  }
  EXPECT_LT(seen_low, -0.3f);  // X1 moved over its range
  EXPECT_GT(seen_high, 0.3f);
  EXPECT_EQ(SharedLoad(rig.engine->marbles_lamps[1]) > 0.0f, true);  // the master clock lamp
}

TEST(ModulationSourceRoutes, SequencerClockedMarblesMoveOnlyWhilePlaying) {
  SourceRig rig;  // defaults: CLOCK SEQ 1/8
  rig.project->voice[0].lfo[0] = KnobRoute(7, 1.0f);
  rig.Render(100);
  const float stopped = rig.engine->voices[0].lfo[0].value;
  rig.Render(400);
  EXPECT_EQ(rig.engine->voices[0].lfo[0].value, stopped);
  rig.Push(kPlay);
  int changes = 0;
  float previous = stopped;
  for (int b = 0; b < 1500; ++b) {  // six seconds at 120 BPM: a dozen eighth notes
    rig.Render();
    const float v = rig.engine->voices[0].lfo[0].value;
    changes += v != previous;
    previous = v;
  }
  EXPECT_GE(changes, 3);
}

TEST(ModulationSourceRoutes, ImageLanesReachTheRoutes) {
  SourceRig rig;
  // A picture whose lane k holds (k + 1) / 10 everywhere.
  auto picture = std::make_unique<ImageScan>();
  picture->loaded = 1;
  for (int k = 0; k < kImageLanes; ++k) {
    for (float& x : picture->lanes[k]) x = (k + 1) / 10.0f;
  }
  {
    std::lock_guard<std::mutex> lock(rig.engine->engine_mutex);
    ImageScan::TakeImage(rig.engine->image_scan, *picture);
  }
  picture.reset();  // the previous (empty) picture, freed off the audio thread
  rig.project->image[2] = 0.0f;  // SMOOTHING 0
  rig.project->image[3] = 1.0f;  // + (UNIPOLAR)
  rig.project->voice[0].lfo[0] = KnobRoute(16 + 3, 1.0f);  // band 4
  rig.project->voice[1].lfo[0] = KnobRoute(16 + 9, -1.0f); // band 10, inverted depth
  rig.project->voice[4].lfo[0] = KnobRoute(11, 1.0f);      // own lane: V5 reads lane 4
  rig.Push(kPlay);
  rig.Render(50);
  EXPECT_NEAR(rig.engine->voices[0].lfo[0].value, 0.4f, 1e-4f);
  EXPECT_NEAR(rig.engine->voices[1].lfo[0].value, 1.0f, 1e-4f);
  EXPECT_NEAR(rig.engine->voices[4].lfo[0].value, 0.5f, 1e-4f);
  EXPECT_NEAR(rig.engine->voices[0].shown_params[0], 0.5f + 0.5f * 0.4f, 1e-4f);
  EXPECT_NEAR(rig.engine->voices[1].shown_params[0], 0.5f - 0.5f * 1.0f, 1e-4f);
  EXPECT_GT(SharedLoad(rig.engine->image_scan.scan_position), 0.0f);

  // Removing the picture takes the lanes to 0.
  ImageScan empty;
  {
    std::lock_guard<std::mutex> lock(rig.engine->engine_mutex);
    ImageScan::TakeImage(rig.engine->image_scan, empty);
  }
  rig.Render(2);
  EXPECT_EQ(rig.engine->voices[0].lfo[0].value, 0.0f);
}

TEST(ModulationSourceRoutes, StartingTheTransportRestartsTheScan) {
  SourceRig rig;
  auto picture = std::make_unique<ImageScan>();
  picture->loaded = 1;
  ImageScan::TakeImage(rig.engine->image_scan, *picture);
  rig.project->image[0] = 0.0f;  // 1/4 BAR: a pass in half a second at 120 BPM
  rig.Push(kPlay);
  rig.Render(60);
  EXPECT_GT(SharedLoad(rig.engine->image_scan.scan_position), 0.3f);
  rig.Push(kStop);
  rig.Render();
  rig.Push(kPlay);
  rig.Render();
  EXPECT_LT(SharedLoad(rig.engine->image_scan.scan_position), 0.02f);
}

}  // namespace
}  // namespace fent
