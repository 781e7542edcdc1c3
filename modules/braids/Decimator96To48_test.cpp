// The output stage: the 2:1 decimating filter's design and the signature
// waveshaper's curve, with their worked figures.
#include "modules/braids/Decimator96To48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "modules/braids/BraidsEngine.h"

namespace fent {
namespace {

double Gain(const Decimator96To48& d, double hz) {
  std::complex<double> sum = 0.0;
  for (int k = 0; k < 16; ++k) sum += static_cast<double>(d.coefficients[k]) * std::polar(1.0, -2.0 * M_PI * hz / 96000.0 * k);
  return std::abs(sum);
}

TEST(Decimator96To48, UnitGainPassbandAndAttenuatedAliases) {
  Decimator96To48 d{};
  d.Init();
  double total = 0.0;
  for (int k = 0; k < 16; ++k) {
    total += d.coefficients[k];
    EXPECT_NEAR(d.coefficients[k], d.coefficients[15 - k], 1e-7) << k;
  }
  EXPECT_NEAR(total, 1.0, 1e-6);
  EXPECT_GT(Gain(d, 5000.0), 0.97);
  EXPECT_LT(Gain(d, 40000.0), 0.01);  // would fold back to 8 kHz
  EXPECT_EQ(d.history_index, 0);
  for (float h : d.history_left) EXPECT_EQ(h, 0.0f);
}

TEST(Decimator96To48, PushKeepsTheLastSixteenInputsInOneRun) {
  Decimator96To48 d{};
  d.Init();
  for (int i = 1; i <= 40; ++i) d.Push(static_cast<float>(i), static_cast<float>(-i));
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(d.history_left[d.history_index + k], static_cast<float>(40 - k));
    EXPECT_EQ(d.history_right[d.history_index + k], static_cast<float>(k - 40));
  }
}

TEST(BraidsSignature, CurveFigures) {
  BraidsEngine e;
  e.Init();
  const int32_t* t = e.signature_table();
  EXPECT_EQ(t[128], 14562);   // zero in: bent towards the sine's peak
  EXPECT_EQ(t[0], -32654);    // the extreme hardly moves
  EXPECT_EQ(t[256], t[255]);
}

// The block form must give exactly the numbers of an output then two pushes
// per frame, whatever the block sizes and wherever the ring index stands.
TEST(Decimator96To48, MonoBlocksMatchOutputThenPushBitForBit) {
  Decimator96To48 one{}, block{};
  one.Init();
  block.Init();
  uint32_t noise = 12345;
  float in[48];
  float expected[24], got[24];
  const int sizes[] = {1, 24, 5, 8, 3, 24, 13, 7, 24, 2, 11, 24};
  for (int round = 0; round < 3; ++round) {
    for (int frames : sizes) {
      for (int i = 0; i < 2 * frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        in[i] = static_cast<float>(static_cast<int32_t>(noise) >> 8) / 8388608.0f;
      }
      for (int j = 0; j < frames; ++j) {
        expected[j] = one.Output(one.history_left);
        one.Push(in[2 * j], in[2 * j]);
        one.Push(in[2 * j + 1], in[2 * j + 1]);
      }
      block.DecimateMono(in, got, frames);
      for (int j = 0; j < frames; ++j) ASSERT_EQ(got[j], expected[j]) << frames << " " << j;
      ASSERT_EQ(block.history_index, one.history_index) << frames;
      for (int k = 0; k < 32; ++k) {
        ASSERT_EQ(block.history_left[k], one.history_left[k]) << frames << " " << k;
        ASSERT_EQ(block.history_right[k], one.history_right[k]) << frames << " " << k;
      }
    }
  }
}

}  // namespace
}  // namespace fent
