// The demo song through the real engine and modules: with every voice's
// output AC-coupled, the master carries no offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "core/engine/AudioEvent.h"
#include "core/project/DemoProject.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

void PlayTheDemoFor30Seconds() {
  testing::EngineTestRig rig;
  LoadDemoProject(*rig.project, *rig.engine);
  rig.Push(kPlay);
  constexpr int kBlocks = 30 * kSampleRate / kBlockFrames;
  double sum[2] = {0.0, 0.0};
  double squares = 0.0;
  float peak = 0.0f;
  for (int b = 0; b < kBlocks; ++b) {
    rig.Render();
    for (int f = 0; f < kBlockFrames; ++f) {
      sum[0] += rig.left[f];
      sum[1] += rig.right[f];
      squares += rig.left[f] * rig.left[f] + rig.right[f] * rig.right[f];
      peak = std::fmax(peak, std::fmax(std::fabs(rig.left[f]), std::fabs(rig.right[f])));
    }
  }
  const double n = static_cast<double>(kBlocks) * kBlockFrames;
  const double dc_left = sum[0] / n;
  const double dc_right = sum[1] / n;
  std::printf("demo master over 30 s: DC %+.4f / %+.4f, RMS %.1f dBFS, peak %.3f\n", dc_left,
              dc_right, 10.0 * std::log10(squares / (2.0 * n)), peak);
  EXPECT_LE(std::fabs(dc_left), 0.002);
  EXPECT_LE(std::fabs(dc_right), 0.002);
  EXPECT_GT(squares / (2.0 * n), 1e-3);  // the song plays (about -14 dBFS RMS)
  EXPECT_LT(peak, 1.0f);
}

// The noise generators keep one state per thread: a fresh thread gives the
// same render whatever ran before.
TEST(CleanMaster, TheDemosMasterHoldsNoOffsetOver30Seconds) {
  std::thread(PlayTheDemoFor30Seconds).join();
}

}  // namespace
}  // namespace fent
