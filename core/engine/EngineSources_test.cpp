// The engine's part in the modulation sources and recorders it drives: what
// the marbles page and the image scanner produce reaches the routes, and the
// mix and sample recorders receive every finished block.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;

TEST(EngineSources, MarblesOnItsOwnClockFeedsRouteSourcesSevenToTen) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.project->marbles[5] = 0.0f;  // CLOCK: FREE
  for (int r = 0; r < 4; ++r) {
    rig.project->voice[0].lfo[r].source = static_cast<uint8_t>(7 + r);
    rig.project->voice[0].lfo[r].dest = 0;
    rig.project->voice[0].lfo[r].depth = 0.25f;
  }
  rig.engine->Start(0);
  std::set<float> x1;
  for (int b = 0; b < 500; ++b) {  // 2 s: a few clocks at 2 Hz
    rig.Render();
    for (int r = 0; r < 4; ++r) {
      ASSERT_EQ(rig.engine->voices[0].lfo[r].value, rig.engine->marbles_out[kControlSteps - 1].scaled[r]);
      ASSERT_EQ(rig.engine->voices[0].lfo[r].pitch_value,
                rig.engine->marbles_out[kControlSteps - 1].values[r]);
    }
    x1.insert(rig.engine->voices[0].lfo[0].value);
  }
  EXPECT_GT(x1.size(), 2u);
}

TEST(EngineSources, MarblesOnTheSequencerClockHoldsWhileStoppedAndMovesWhilePlaying) {
  EngineTestRig rig;
  rig.Put(0, "probe");  // default CLOCK: SEQ 1/8
  rig.engine->Start(0);
  rig.Render(20);
  const float held = rig.engine->marbles_out[0].values[0];
  for (int b = 0; b < 200; ++b) {
    rig.Render();
    ASSERT_EQ(rig.engine->marbles_out[kControlSteps - 1].values[0], held);
    ASSERT_EQ(rig.engine->marbles_out[kControlSteps - 1].t1, 0);
  }
  // Playing, the sequencer's eighth notes clock it: the values move.
  rig.Push(kPlay);
  EXPECT_TRUE(testing::StepUntil(
      "the marbles values to move", 300,
      [&] { return rig.engine->marbles_out[kControlSteps - 1].values[0] != held; }, [&] { rig.Render(); }));
}

TEST(EngineSources, ImageBandsGiveZeroWithoutAPicture) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.project->voice[0].lfo[0].source = 16 + 3;
  rig.project->voice[0].lfo[1].source = 11;  // the voice's own lane
  rig.engine->Start(0);
  rig.Push(kPlay);
  rig.Render(50);
  EXPECT_EQ(rig.engine->voices[0].lfo[0].value, 0.0f);
  EXPECT_EQ(rig.engine->voices[0].lfo[1].value, 0.0f);
}

TEST(EngineSources, TheMixRecorderReceivesEveryBlock) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  MixRecorder recorder;
  rig.engine->AttachMixRecorder(&recorder);
  rig.Render(3);  // not recording: nothing taken
  const std::string path = recorder.Start(::testing::TempDir() + "fent_engine_rec", 16, true, nullptr);
  ASSERT_FALSE(path.empty());
  rig.Render(10);
  EXPECT_EQ(recorder.frames.load(), 10u * kBlockFrames);
  recorder.Stop();
}

TEST(EngineSources, AnArmedSampleRecorderTakesTheFinishedMix) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.engine->Start(0);
  SampleRecorder& recorder = rig.engine->sample_recorder;
  recorder.AllocateBuffer();  // as the interface does before a take
  EXPECT_EQ(recorder.Capacity(), 1440000);
  recorder.source.store(0);
  recorder.armed.store(true, std::memory_order_release);
  rig.Render(2);
  ASSERT_EQ(recorder.written.load(), 2 * kBlockFrames);
  EXPECT_EQ(recorder.buffer[2 * (kBlockFrames + 100)], rig.left[100]);
  EXPECT_EQ(recorder.buffer[2 * (kBlockFrames + 100) + 1], rig.right[100]);
  recorder.source.store(1);  // an input take: the mix is not appended
  rig.Render();
  EXPECT_EQ(recorder.written.load(), 2 * kBlockFrames);
}

}  // namespace
}  // namespace fent
