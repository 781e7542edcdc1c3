#include <gtest/gtest.h>

#include <vector>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/dsp/chords/PlaitsEnsemble.h"

namespace fent::plaits {
namespace {

// An impulse on the left through the ensemble with no sweep: the dry half
// at once, the two left taps and the cross tap 192 samples later.
TEST(PlaitsEnsemble, TapsAndBlend) {
  struct Case {
    float amount;
    float dry;
    float left_wet;
    float right_wet;
  };
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f, 0.0f},
      {1.0f, 0.5f, 0.66f, 0.33f},
      {0.5f, 0.75f, 0.33f, 0.165f},
  };
  for (const Case& c : cases) {
    float memory[PlaitsEnsemble::kLineSize + 8];
    PlaitsBufferAllocator allocator(memory, sizeof memory);
    PlaitsEnsemble ensemble;
    ensemble.Init(&allocator);
    ensemble.Reset();
    ensemble.set_amount(c.amount);
    ensemble.set_depth(0.0f);
    std::vector<float> left(400, 0.0f), right(400, 0.0f);
    left[0] = 1.0f;
    ensemble.Process(left.data(), right.data(), left.size());
    EXPECT_NEAR(left[0], c.dry, 1e-6f);
    EXPECT_NEAR(left[192], c.left_wet, 1e-6f);
    EXPECT_NEAR(right[192], c.right_wet, 1e-6f);
    for (size_t i = 1; i < left.size(); ++i) {
      if (i == 192) continue;
      EXPECT_EQ(left[i], 0.0f) << i;
      EXPECT_EQ(right[i], 0.0f) << i;
    }
  }
}

// At full depth the taps sweep 192 +- 176 samples.
TEST(PlaitsEnsemble, SweepStaysWithinItsRange) {
  float memory[PlaitsEnsemble::kLineSize];
  PlaitsBufferAllocator allocator(memory, sizeof memory);
  PlaitsEnsemble ensemble;
  ensemble.Init(&allocator);
  ensemble.Reset();
  ensemble.set_amount(1.0f);
  ensemble.set_depth(1.0f);
  // A click every 2000 samples: each echo lands 16..368 samples after it.
  std::vector<float> left(200000, 0.0f), right(200000, 0.0f);
  for (size_t i = 0; i < left.size(); i += 2000) left[i] = 1.0f;
  ensemble.Process(left.data(), right.data(), left.size());
  for (size_t i = 0; i < left.size(); ++i) {
    const size_t since = i % 2000;
    if (since != 0 && (since < 15 || since > 370)) {
      EXPECT_EQ(left[i], 0.0f) << i;
      EXPECT_EQ(right[i], 0.0f) << i;
    }
  }
}

}  // namespace
}  // namespace fent::plaits
