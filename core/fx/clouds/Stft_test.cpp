/*
 * Runs a 4096-point, 1024-hop Stft with no frame modifier, so frames only make the transform round
 * trip. The input and output buffers are interleaved pairs read and written at stride 2.
 */
#include "core/fx/clouds/Stft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/fx/clouds/CloudsTables.h"

namespace fent {
namespace {

struct StftFixture {
  // The rings are two of 4096 + 1024 = 5120 samples each.
  StftFixture() : time(4096), spectrum(4096), rings(2 * 5120) {
    fft->Init();
    stft.Init(fft.get(), 4096, 1024, time.data(), spectrum.data(), GetCloudsTables().window, rings.data(),
              nullptr);
  }
  std::unique_ptr<RealFft> fft = std::make_unique<RealFft>();
  std::vector<float> time, spectrum;
  std::vector<int16_t> rings;
  Stft stft;
};

// A 0.25 impulse must emerge exactly one ring length, 5120 samples, later at 0.5, from the 1/16384
// output scale, with near silence elsewhere. A due frame is processed before each 32-sample block.
TEST(Stft, AnImpulseComesOut5120SamplesLaterAtTwiceItsSize) {
  StftFixture f;
  CloudsParameters p;
  const int total = 8000;
  std::vector<float> in(2 * total, 0.0f), out(2 * total, 0.0f);
  in[2 * 100] = 0.25f;
  for (int n = 0; n < total; n += 32) {
    f.stft.ProcessPendingFrame();
    f.stft.Process(&p, in.data() + 2 * n, out.data() + 2 * n, 32, 2);
  }
  int peak_at = 0;
  for (int n = 0; n < total; ++n) {
    if (std::fabs(out[2 * n]) > std::fabs(out[2 * peak_at])) peak_at = n;
  }
  EXPECT_EQ(peak_at, 100 + 5120);
  EXPECT_NEAR(out[2 * peak_at], 0.5f, 0.01f);
  for (int n = 0; n < total; ++n) {
    if (n != peak_at) {
      ASSERT_LT(std::fabs(out[2 * n]), 0.002f) << n;
    }
  }
}

TEST(Stft, OneFrameFallsDuePer1024SamplesWhateverTheBlock) {
  // After every block of 16 or 32 samples, frames_due must equal the samples so far divided by
  // 1024, rounded down.
  for (size_t block : {16u, 32u}) {
    StftFixture f;
    CloudsParameters p;
    std::vector<float> in(64, 0.1f), out(64);
    for (size_t n = 0; n < 4096; n += block) {
      f.stft.Process(&p, in.data(), out.data(), block, 2);
      ASSERT_EQ(f.stft.frames_due(), (n + block) / 1024) << block;
    }
  }
}

}  // namespace
}  // namespace fent
