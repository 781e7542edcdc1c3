#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/fx/FxFactories.h"

namespace fent {
namespace {

constexpr int kBlock = 192;

// Default knobs of the granular effect with MODE, FREEZE and QUALITY given.
std::vector<float> Knobs(float mode, float freeze, float quality) {
  return {0.3f, 0.5f, 0.5f, 0.6f, 0.5f, 1.0f, 0.6f, 0.2f, 0.3f, mode, freeze, quality};
}

struct PlayResult {
  float peak = 0.0f;
  bool finite = true;
};

// blocks of a 440 Hz tone at amplitude through the effect.
PlayResult Play(Effect& fx, const std::vector<float>& knobs, int blocks, float amplitude, float* phase) {
  std::vector<float> in_l(kBlock), in_r(kBlock), out_l(kBlock), out_r(kBlock);
  PlayResult r;
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < kBlock; ++i) {
      *phase += 2.0f * 3.14159265f * 440.0f / 48000.0f;
      in_l[i] = amplitude * std::sin(*phase);
      in_r[i] = amplitude * std::cos(*phase);
    }
    fx.Process(knobs.data(), in_l.data(), in_r.data(), out_l.data(), out_r.data(), kBlock, 120.0f);
    for (int i = 0; i < kBlock; ++i) {
      r.finite = r.finite && std::isfinite(out_l[i]) && std::isfinite(out_r[i]);
      r.peak = std::max({r.peak, std::fabs(out_l[i]), std::fabs(out_r[i])});
    }
  }
  return r;
}

TEST(CloudsFx, EveryModeAndQualityPlaysTheWetSignal) {
  for (int mode = 0; mode < 4; ++mode) {
    for (int quality = 0; quality < 4; ++quality) {
      std::unique_ptr<Effect> fx(CreateCloudsFx());
      ASSERT_NE(fx, nullptr);
      fx->Init();
      float phase = 0.0f;
      // Long enough for the spectral mode's 160 ms (320 ms at 8 bits) latency.
      const PlayResult r = Play(*fx, Knobs(mode / 3.0f, 0.0f, quality / 3.0f), 150, 0.5f, &phase);
      EXPECT_TRUE(r.finite) << mode << " " << quality;
      EXPECT_GT(r.peak, 0.02f) << mode << " " << quality;
      EXPECT_LT(r.peak, 1.0f) << mode << " " << quality;
    }
  }
}

TEST(CloudsFx, FreezeKnobTurnsOnAtOneHalf) {
  std::unique_ptr<Effect> fx(CreateCloudsFx());
  fx->Init();
  float phase = 0.0f;
  EXPECT_FALSE(fx->IsFrozen());
  Play(*fx, Knobs(0.0f, 0.49f, 0.0f), 1, 0.5f, &phase);
  EXPECT_FALSE(fx->IsFrozen());
  Play(*fx, Knobs(0.0f, 0.5f, 0.0f), 1, 0.5f, &phase);
  EXPECT_TRUE(fx->IsFrozen());
  Play(*fx, Knobs(0.0f, 0.0f, 0.0f), 1, 0.5f, &phase);
  EXPECT_FALSE(fx->IsFrozen());
}

TEST(CloudsFx, FrozenLoopKeepsSoundingAfterTheInputStops) {
  std::unique_ptr<Effect> fx(CreateCloudsFx());
  fx->Init();
  float phase = 0.0f;
  const float loop = 2.0f / 3.0f;
  Play(*fx, Knobs(loop, 0.0f, 0.0f), 100, 0.5f, &phase);
  const PlayResult frozen = Play(*fx, Knobs(loop, 1.0f, 0.0f), 300, 0.0f, &phase);
  EXPECT_GT(frozen.peak, 0.05f);
  // Unfrozen, the silent input soon reaches the delay line's output.
  Play(*fx, Knobs(loop, 0.0f, 0.0f), 600, 0.0f, &phase);
  const PlayResult after = Play(*fx, Knobs(loop, 0.0f, 0.0f), 50, 0.0f, &phase);
  EXPECT_LT(after.peak, frozen.peak * 0.5f);
}

TEST(CloudsFx, HotInputIsLimitedBeforeTheProcessor) {
  std::unique_ptr<Effect> fx(CreateCloudsFx());
  fx->Init();
  float phase = 0.0f;
  std::vector<float> knobs = Knobs(0.0f, 0.0f, 0.0f);
  knobs[5] = 0.0f;  // dry only: the limited input through the output stage
  const PlayResult r = Play(*fx, knobs, 40, 50.0f, &phase);
  EXPECT_TRUE(r.finite);
  // Full scale dry comes out of the output stage at 11173 / 32768; the
  // clipped edges ring a little in the 32 to 48 kHz converter.
  EXPECT_GT(r.peak, 11173.0f / 32768.0f - 0.01f);
  EXPECT_LT(r.peak, 0.5f);
}

TEST(CloudsFx, SwitchingModesAndQualitiesWhilePlayingStaysBounded) {
  std::unique_ptr<Effect> fx(CreateCloudsFx());
  fx->Init();
  float phase = 0.0f;
  for (int step = 0; step < 24; ++step) {
    const PlayResult r = Play(*fx, Knobs((step % 4) / 3.0f, (step / 4) % 2, ((step * 3) % 4) / 3.0f), 20, 0.8f, &phase);
    ASSERT_TRUE(r.finite) << step;
    ASSERT_LT(r.peak, 1.0f) << step;
  }
}

}  // namespace
}  // namespace fent
