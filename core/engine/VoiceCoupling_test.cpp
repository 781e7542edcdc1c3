// Each voice's output is AC-coupled before the mixer: a module's offset dies
// away in the stems, sends and master, a kick's fundamental keeps its level,
// and the filter starts from rest with a new module.
#include <gtest/gtest.h>

#include <cmath>

#include "core/engine/AudioEngine.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

using testing::EngineTestRig;

constexpr int kBlocksPerSecond = kSampleRate / kBlockFrames;  // 250

double BlockMean(const float* x) {
  double sum = 0.0;
  for (int f = 0; f < kBlockFrames; ++f) sum += x[f];
  return sum / kBlockFrames;
}

// A module holding a constant offset: the stem shows it at first (a
// high-pass, not a mute), then it has decayed below 1% within 200 ms, with
// the offset switched on by the amp envelope or present all along. Sends and
// master take the same coupled signal.
TEST(VoiceCoupling, AnOffsetDecaysBelowOnePercentWithin200ms) {
  struct Case {
    const char* id;
    bool note;  // switched on by a note through the amp envelope
  };
  const Case cases[] = {{"probe", false}, {"probe_env", true}};
  for (const Case& c : cases) {
    EngineTestRig rig;
    rig.Put(0, c.id);
    rig.Probe(0).level = 0.5f;
    rig.project->voice[0].values[4 + kCommonAttack] = 0.0f;  // a sharp switch
    if (c.note) rig.Push(kNoteOn, 0, 60, 100);
    rig.Render();
    const float stem_first = rig.engine->stem_left(0)[kBlockFrames - 1];
    EXPECT_GT(stem_first, 0.2f) << c.id;
    rig.Render(kBlocksPerSecond / 5 - 1);  // 200 ms since the offset came
    const double offset = 0.5 * 1.6 * 0.75 * 0.75;  // level 0.75 squared x 1.6, centre pan
    const double stem = BlockMean(rig.engine->stem_left(0));
    EXPECT_LT(std::fabs(stem), 0.01 * offset) << c.id;
    EXPECT_GT(stem, -0.01 * offset) << c.id;
    // The effects hear the coupled stem (post-fader send 3 at 0.15).
    for (int f = 0; f < kBlockFrames; f += 37) {
      EXPECT_FLOAT_EQ(rig.engine->send_left(2)[f], 0.15f * rig.engine->stem_left(0)[f]);
    }
    rig.Render(kBlocksPerSecond / 5);  // the reverb's tail of the first blocks dies too
    EXPECT_LT(std::fabs(BlockMean(rig.left)), 0.01 * offset) << c.id;
    EXPECT_LT(std::fabs(BlockMean(rig.right)), 0.01 * offset) << c.id;
  }
}

// A low sine keeps its level: 40 Hz (a kick's fundamental) within 0.5 dB,
// and a slip of the corner toward 40 Hz or toward 0 shows here or above.
TEST(VoiceCoupling, ALowSineKeepsItsLevel) {
  struct Case {
    double hz;
    double max_loss_db;
  };
  const Case cases[] = {{40.0, 0.5}, {80.0, 0.05}, {400.0, 0.01}};
  for (const Case& c : cases) {
    double rms[2] = {0.0, 0.0};
    for (int coupled = 0; coupled < 2; ++coupled) {
      EngineTestRig rig;
      rig.engine->ac_coupling = coupled != 0;
      rig.Put(0, "probe");
      rig.Probe(0).sine = true;
      const float note = static_cast<float>(69.0 + 12.0 * std::log2(c.hz / 440.0));
      rig.engine->voices[0].pitch = rig.engine->voices[0].target_pitch = note;
      rig.Render(kBlocksPerSecond / 2);  // settled
      double sum = 0.0;
      const int blocks = kBlocksPerSecond / 4;
      for (int b = 0; b < blocks; ++b) {
        rig.Render();
        for (int f = 0; f < kBlockFrames; ++f) {
          const double x = rig.engine->stem_left(0)[f];
          sum += x * x;
        }
      }
      rms[coupled] = std::sqrt(sum / (blocks * kBlockFrames));
    }
    const double loss_db = 20.0 * std::log10(rms[0] / rms[1]);
    EXPECT_GE(loss_db, -0.01) << c.hz;
    EXPECT_LE(loss_db, c.max_loss_db) << c.hz;
  }
}

// The coupling belongs to the voice: a new module, a project load and a
// change of owner start it from rest; a voice that falls silent returns to
// exact silence (so the rack skips its work again), after at most a second.
TEST(VoiceCoupling, StartsFromRestWithANewModuleAndSettlesToExactSilence) {
  EngineTestRig rig;
  rig.Put(0, "probe");
  rig.Probe(0).level = 0.5f;
  rig.Render(10);
  EXPECT_FALSE(rig.engine->voices[0].coupling.Settled());
  rig.Put(0, "probe_env");
  EXPECT_TRUE(rig.engine->voices[0].coupling.Settled());

  rig.Probe(0).level = 0.5f;
  rig.Push(kNoteOn, 0, 60, 100);
  rig.Render(10);
  rig.engine->SyncEnginesToProject();  // what a project load runs
  EXPECT_TRUE(rig.engine->voices[0].coupling.Settled());

  rig.Render(10);
  rig.Probe(0).level = 0.0f;  // the module falls silent
  rig.Render(kBlocksPerSecond);
  EXPECT_TRUE(rig.engine->voices[0].coupling.Settled());
  for (int f = 0; f < kBlockFrames; ++f) ASSERT_EQ(rig.engine->voices[0].out_left[f], 0.0f);

  // Followers: each extra output is coupled on its own voice, and a voice
  // that becomes a follower starts from rest.
  rig.Put(3, "probe");
  rig.Probe(3).level = 0.5f;
  rig.Render(5);
  EXPECT_FALSE(rig.engine->voices[3].coupling.Settled());
  rig.Put(2, "probe_span");  // voices 3 and 4 carry its extra outputs
  EXPECT_TRUE(rig.engine->voices[3].coupling.Settled());
  rig.Render(kBlocksPerSecond / 5);
  EXPECT_LT(std::fabs(BlockMean(rig.engine->voices[3].out_left)), 0.01 * 0.25);
}

}  // namespace
}  // namespace fent
