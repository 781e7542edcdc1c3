// The demo song through the real engine and modules: with every voice's
// output AC-coupled, the master carries no offset; and the demo reaches the
// master's soft clip only now and then.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "core/dsp/SoftClip.h"
#include "core/engine/AudioEvent.h"
#include "core/project/DemoProject.h"
#include "tests/support/EngineTestRig.h"

namespace fent {
namespace {

struct DemoMaster {
  double dc_left = 0.0;
  double dc_right = 0.0;
  double power = 0.0;
  float peak = 0.0f;
  double squeezed = 0.0;  // share of samples the soft clip took 1 dB or more from
};

// The soft clip's gain y/x falls steadily as |x| grows, so a sample loses
// 1 dB or more exactly when its output reaches the output at the input that
// loses 1 dB: x(27 + x^2) / (27 + 9x^2) = g x, x^2 = 27(1 - g) / (9g - 1).
float OutputThatLostOneDb() {
  const double g = std::pow(10.0, -1.0 / 20.0);
  return SoftClip(static_cast<float>(std::sqrt(27.0 * (1.0 - g) / (9.0 * g - 1.0))));
}

DemoMaster PlayTheDemoFor30Seconds(bool song) {
  testing::EngineTestRig rig;
  LoadDemoProject(*rig.project, *rig.engine);
  rig.project->song_mode = song ? 1 : 0;
  rig.Push(kPlay);
  constexpr int kBlocks = 30 * kSampleRate / kBlockFrames;
  const float lost_one_db = OutputThatLostOneDb();
  double sum[2] = {0.0, 0.0};
  double squares = 0.0;
  long squeezed = 0;
  DemoMaster m;
  for (int b = 0; b < kBlocks; ++b) {
    rig.Render();
    for (int f = 0; f < kBlockFrames; ++f) {
      sum[0] += rig.left[f];
      sum[1] += rig.right[f];
      squares += rig.left[f] * rig.left[f] + rig.right[f] * rig.right[f];
      m.peak = std::fmax(m.peak, std::fmax(std::fabs(rig.left[f]), std::fabs(rig.right[f])));
      squeezed += (std::fabs(rig.left[f]) >= lost_one_db) + (std::fabs(rig.right[f]) >= lost_one_db);
    }
  }
  const double n = static_cast<double>(kBlocks) * kBlockFrames;
  m.dc_left = sum[0] / n;
  m.dc_right = sum[1] / n;
  m.power = squares / (2.0 * n);
  m.squeezed = static_cast<double>(squeezed) / (2.0 * n);
  std::printf("demo master over 30 s (%s): DC %+.4f / %+.4f, RMS %.1f dBFS, peak %.3f, %.2f%% of samples lose 1 dB or more in the soft clip\n",
              song ? "song" : "pattern", m.dc_left, m.dc_right, 10.0 * std::log10(m.power), m.peak,
              100.0 * m.squeezed);
  return m;
}

// The noise generators keep one state per thread: a fresh thread gives the
// same render whatever ran before.
DemoMaster OnAFreshThread(bool song) {
  DemoMaster m;
  std::thread([&m, song] { m = PlayTheDemoFor30Seconds(song); }).join();
  return m;
}

TEST(CleanMaster, TheDemosMasterHoldsNoOffsetOver30Seconds) {
  const DemoMaster m = OnAFreshThread(false);
  EXPECT_LE(std::fabs(m.dc_left), 0.002);
  EXPECT_LE(std::fabs(m.dc_right), 0.002);
  EXPECT_GT(m.power, 1e-3);  // the song plays (about -15 dBFS RMS)
  EXPECT_LT(m.peak, 1.0f);
}

TEST(CleanMaster, TheDemoSeldomReachesTheMastersSoftClip) {
  // As the demo's levels were set: at most one sample in 400 (where the
  // kick lands) gives the soft clip 1 dB or more, in the pattern and
  // through the song.
  for (bool song : {false, true}) {
    const DemoMaster m = OnAFreshThread(song);
    EXPECT_LE(m.squeezed, 0.0025) << (song ? "song" : "pattern");
    EXPECT_GT(m.power, 1e-3) << (song ? "song" : "pattern");
  }
}

}  // namespace
}  // namespace fent
