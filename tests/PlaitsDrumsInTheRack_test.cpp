// The plaits drum models played by the step sequencer on voice 1: every step
// that is on strikes the drum, heard at the master output, and the drum has
// died away before the next one.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "modules/plaits/PlaitsEngine.h"
#include "tests/support/EngineTestRig.h"
#include "tests/support/ModuleHarness.h"

namespace fent {
namespace {

TEST(PlaitsDrumsInTheRack, SequencedStepsStrikeEachDrum) {
  constexpr int kSteps[] = {0, 4, 8, 12};
  constexpr int kStepFrames = 6000;  // a sixteenth at 120 BPM
  for (int slot : {21, 22, 23}) {
    testing::EngineTestRig rig;
    rig.SoloMix(0);
    rig.project->bpm = 120.0f;
    rig.project->voice[0].values[kPlaitsModel] = static_cast<float>(slot) / 23.0f;
    rig.project->voice[0].values[kPlaitsMorph] = 0.3f;  // short enough for a sixteenth beat
    Track& track = rig.project->track[0][0];
    for (int s : kSteps) {
      track.steps[s].on = 1;
      track.steps[s].note = 48;
    }
    rig.Push(kPlay);
    std::vector<float> out;
    const int blocks = 16 * kStepFrames / kBlockFrames;
    for (int b = 0; b < blocks; ++b) {
      rig.Render();
      out.insert(out.end(), rig.left, rig.left + kBlockFrames);
    }
    const std::span<const float> x(out);
    EXPECT_TRUE(harness::AllFinite(x));
    for (int s = 0; s < 16; ++s) {
      const bool on = s % 4 == 0;
      // The strike lands within the first 50 ms of its step.
      const float hit = harness::Rms(x.subspan(s * kStepFrames, 2400));
      if (on) {
        EXPECT_GT(hit, 0.02f) << kPlaitsModelNames[slot] << " step " << s;
        const float before = harness::Rms(x.subspan(s * kStepFrames - (s > 0 ? 1200 : 0), 1200));
        if (s > 0) {
          EXPECT_LT(before, 0.3f * hit) << kPlaitsModelNames[slot] << " step " << s;
        }
      } else {
        EXPECT_LT(hit, 0.3f * harness::Rms(x.subspan((s & ~3) * kStepFrames, 2400)))
            << kPlaitsModelNames[slot] << " step " << s;
      }
    }
  }
}

}  // namespace
}  // namespace fent
