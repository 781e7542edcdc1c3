#include "core/dsp/RingsEnsemble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace fent {
namespace {

TEST(RingsEnsemble, SilenceInGivesSilenceOut) {
  std::vector<int16_t> memory(RingsEnsemble::kMemorySize, 77);
  RingsEnsemble ensemble;
  ensemble.Init(memory.data());
  ensemble.amount = 1.0f;
  ensemble.depth = 128.0f;
  std::vector<float> l(48000, 0.0f), r(48000, 0.0f);
  ensemble.Process(l.data(), r.data(), l.size());
  for (size_t n = 0; n < l.size(); ++n) {
    ASSERT_EQ(l[n], 0.0f);
    ASSERT_EQ(r[n], 0.0f);
  }
}

// Each side's chorus takes one of its three taps from the other line, so a
// left-only input reaches the right output, more quietly than the left
// (for noise, one tap against two uncorrelated ones: 1/sqrt 2 of the level).
TEST(RingsEnsemble, EachSideMixesInATapOfTheOtherLine) {
  std::vector<int16_t> memory(RingsEnsemble::kMemorySize);
  RingsEnsemble ensemble;
  ensemble.Init(memory.data());
  ensemble.amount = 1.0f;
  ensemble.depth = 128.0f;
  const int frames = 96000;
  std::vector<float> l(frames), r(frames, 0.0f);
  uint32_t seed = 1;
  for (int n = 0; n < frames; ++n) {
    seed = seed * 1664525u + 1013904223u;
    l[n] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  const std::vector<float> dry = l;
  ensemble.Process(l.data(), r.data(), frames);
  double el = 0, er = 0;
  for (int n = 4800; n < frames; ++n) {
    const double wl = l[n] - 0.5 * dry[n];
    el += wl * wl;
    er += static_cast<double>(r[n]) * r[n];
  }
  EXPECT_GT(er, 0.0);
  EXPECT_NEAR(std::sqrt(er / el), 0.7071, 0.1);
}

TEST(RingsEnsemble, AnyDepthKeepsTheTapsInsideTheLines) {
  std::vector<int16_t> memory(RingsEnsemble::kMemorySize);
  RingsEnsemble ensemble;
  ensemble.Init(memory.data());
  ensemble.amount = 1.0f;
  for (float depth : {NAN, INFINITY, -INFINITY, 1e12f, -1e12f}) {
    ensemble.depth = depth;
    std::vector<float> l(512, 0.25f), r(512, -0.25f);
    ensemble.Process(l.data(), r.data(), l.size());
    for (size_t n = 0; n < l.size(); ++n) ASSERT_TRUE(std::isfinite(l[n]) && std::isfinite(r[n]));
  }
}

}  // namespace
}  // namespace fent
