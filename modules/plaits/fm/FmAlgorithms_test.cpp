#include <gtest/gtest.h>

#include <cmath>

#include "modules/plaits/fm/FmAlgorithms.h"

namespace fent::plaits {
namespace {

int RendererIndex(FmKernel kernel) {
  for (int i = 0; i < kFmRendererCount; ++i) {
    if (kFmRenderers[i].kernel == kernel) return i;
  }
  return -1;
}

TEST(FmAlgorithms, EveryAlgorithmRendersExactlySixOperators) {
  FmAlgorithms algorithms;
  algorithms.Init();
  for (int a = 0; a < kFmAlgorithmCount; ++a) {
    int op = 0;
    int calls = 0;
    while (op < 6 && calls < 6) {
      const FmRenderCall& call = algorithms.call(a, op);
      ASSERT_NE(call.kernel, nullptr) << a;
      ASSERT_GE(RendererIndex(call.kernel), 0) << a;
      EXPECT_EQ(kFmRenderers[RendererIndex(call.kernel)].n, call.n) << a;
      // The chain ends on the bus its last operator writes.
      EXPECT_EQ(call.output_bus, FmAlgorithmOpcode(a, op + call.n - 1) & 3) << a;
      op += call.n;
      ++calls;
    }
    EXPECT_EQ(op, 6) << "algorithm " << a + 1;
  }
}

TEST(FmAlgorithms, FeedbackLoopsThroughSeveralOperatorsUseChainKernels) {
  FmAlgorithms algorithms;
  algorithms.Init();
  struct Case {
    int algorithm;  // as numbered on the charts
    int op;
    int n;
    int renderer;
  };
  const Case cases[] = {
      {4, 0, 3, 6},   // three operators in one feedback loop
      {6, 0, 2, 7},   // two operators in one loop
      {1, 0, 1, 4},   // a self-feedback modulator writing a bus
      {32, 0, 1, 5},  // a self-feedback carrier adding to the output
      {32, 5, 1, 3},  // a plain carrier
      {1, 1, 1, 0},   // modulated from a bus, writing a bus
      {1, 5, 1, 1},   // modulated carrier
  };
  for (const Case& c : cases) {
    const FmRenderCall& call = algorithms.call(c.algorithm - 1, c.op);
    EXPECT_EQ(call.n, c.n) << c.algorithm;
    EXPECT_EQ(RendererIndex(call.kernel), c.renderer) << c.algorithm;
  }
}

TEST(FmAlgorithms, CarriersMatchTheirCharts) {
  FmAlgorithms algorithms;
  algorithms.Init();
  // Number of operators heard directly, per algorithm 1..32.
  const int carriers[kFmAlgorithmCount] = {2, 2, 2, 2, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1,
                                           1, 1, 3, 3, 4, 4, 4, 5, 5, 3, 3, 3, 4, 4, 5, 6};
  for (int a = 0; a < kFmAlgorithmCount; ++a) {
    int n = 0;
    for (int op = 0; op < 6; ++op) n += algorithms.is_modulator(a, op) ? 0 : 1;
    EXPECT_EQ(n, carriers[a]) << "algorithm " << a + 1;
  }
}

TEST(FmOperator, KernelsTakeTheirFullRangesAndBeyond) {
  // Phase modulation near its +-32 cycle reach, the highest frequency, full
  // feedback and amplitudes past their limit: the phase arithmetic must not
  // overflow, and the output stays within the clamped amplitude.
  struct Case {
    float frequency, amplitude, modulation;
  };
  const Case cases[] = {{0.5f, 4.0f, 31.9f},   {0.9f, 10.0f, -31.9f}, {-1.0f, 4.0f, 12.0f},
                        {0.25f, -3.0f, 0.5f}, {0.1f, 4.0f, 0.0f}};
  for (const FmRendererSpec& renderer : kFmRenderers) {
    for (const Case& c : cases) {
      FmOperatorState ops[3];
      const float frequencies[3] = {c.frequency, c.frequency, c.frequency};
      const float amplitudes[3] = {c.amplitude, c.amplitude, c.amplitude};
      float feedback[2] = {3.0f, -3.0f};
      float modulation[48];
      float out[48] = {};
      for (int i = 0; i < 48; ++i) modulation[i] = i % 2 ? c.modulation : -c.modulation;
      for (int call = 0; call < 4; ++call) {
        renderer.kernel(ops, frequencies, amplitudes, feedback, 7, modulation, out, 48);
      }
      for (float y : out) {
        ASSERT_TRUE(std::isfinite(y));
        ASSERT_LE(std::fabs(y), renderer.additive ? 16.0f + 1e-3f : 4.0f + 1e-3f);
      }
    }
  }
}

}  // namespace
}  // namespace fent::plaits
