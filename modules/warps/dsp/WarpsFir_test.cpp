#include "modules/warps/dsp/WarpsFir.h"

#include <gtest/gtest.h>

#include <vector>

namespace fent::warps {
namespace {

// A test signal: a decaying chirp with a little pseudo-random grit, so that
// every tap and every sample position matters.
std::vector<float> FirTestSignal(int n) {
  std::vector<float> x(n);
  uint32_t s = 12345;
  for (int i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    const float grit = static_cast<float>(s >> 8) * (1.0f / 16777216.0f) - 0.5f;
    x[i] = 0.8f * static_cast<float>((i * 37 % 101) - 50) / 50.0f + 0.1f * grit;
  }
  return x;
}

// Taps that differ from each other, none zero.
std::vector<float> FirTestTaps(int n) {
  std::vector<float> t(n);
  for (int i = 0; i < n; ++i) t[i] = 0.01f * static_cast<float>((i * 7 % 13) + 1) - 0.05f;
  return t;
}

// The filter written out directly: output at input i sums tap k times input
// i - k (zero before the start), k rising from 0.
float FirDirect(const std::vector<float>& x, const float* taps, int count, int step, int i) {
  float sum = 0.0f;
  for (int k = 0; k < count; ++k) sum += taps[k] * (i - k * step >= 0 ? x[i - k * step] : 0.0f);
  return sum;
}

// Block sizes, in outputs for the decimator and inputs for the interpolator,
// cycled through until the signal is used up: single values, typical
// blocks, and blocks longer than any internal pass.
const std::vector<int> kFirSchedules[] = {{1}, {4, 1, 7}, {24}, {96, 3, 65}};

template <int kTaps, int kFactor>
void CheckDecimator(bool in_place) {
  const std::vector<float> taps = FirTestTaps(kTaps);
  const std::vector<float> x = FirTestSignal(kFactor * 600);
  for (const std::vector<int>& schedule : kFirSchedules) {
    WarpsFirDecimator<kTaps, kFactor> fir;
    fir.Init(taps.data());
    std::vector<float> out;
    int at = 0;
    for (size_t b = 0; at < static_cast<int>(x.size()); ++b) {
      int outputs = schedule[b % schedule.size()];
      if (at + kFactor * outputs > static_cast<int>(x.size())) outputs = (static_cast<int>(x.size()) - at) / kFactor;
      std::vector<float> block(x.begin() + at, x.begin() + at + kFactor * outputs);
      std::vector<float> result(outputs, -99.0f);
      fir.Process(block.data(), in_place ? block.data() : result.data(), kFactor * outputs);
      if (in_place) result.assign(block.begin(), block.begin() + outputs);
      out.insert(out.end(), result.begin(), result.end());
      at += kFactor * outputs;
    }
    ASSERT_EQ(out.size(), x.size() / kFactor);
    for (size_t o = 0; o < out.size(); ++o) {
      const int last = static_cast<int>(kFactor * o + kFactor - 1);
      ASSERT_EQ(out[o], FirDirect(x, taps.data(), kTaps, 1, last))
          << kTaps << "/" << kFactor << " output " << o << " schedule " << schedule.size();
    }
  }
}

template <int kPhaseTaps, int kFactor>
void CheckInterpolator() {
  const std::vector<float> phases = FirTestTaps(kPhaseTaps * kFactor);
  const std::vector<float> x = FirTestSignal(500);
  for (const std::vector<int>& schedule : kFirSchedules) {
    WarpsFirInterpolator<kPhaseTaps, kFactor> fir;
    fir.Init(phases.data());
    std::vector<float> out;
    int at = 0;
    for (size_t b = 0; at < static_cast<int>(x.size()); ++b) {
      int n = schedule[b % schedule.size()];
      if (at + n > static_cast<int>(x.size())) n = static_cast<int>(x.size()) - at;
      std::vector<float> result(kFactor * n + 1, -99.0f);
      fir.Process(x.data() + at, result.data(), n);
      ASSERT_EQ(result.back(), -99.0f) << "wrote past its outputs";
      out.insert(out.end(), result.begin(), result.end() - 1);
      at += n;
    }
    ASSERT_EQ(out.size(), kFactor * x.size());
    for (size_t i = 0; i < out.size(); ++i) {
      const int j = static_cast<int>(i / kFactor), q = static_cast<int>(i % kFactor);
      ASSERT_EQ(out[i], FirDirect(x, phases.data() + q * kPhaseTaps, kPhaseTaps, 1, j))
          << kPhaseTaps << "/" << kFactor << " output " << i << " schedule " << schedule.size();
    }
  }
}

TEST(WarpsFir, DecimatorsMatchTheDirectSumWhateverTheBlockSizes) {
  CheckDecimator<48, 6>(false);
  CheckDecimator<48, 6>(true);
  CheckDecimator<36, 3>(false);
  CheckDecimator<48, 4>(true);
}

TEST(WarpsFir, InterpolatorsMatchTheDirectSumWhateverTheBlockSizes) {
  CheckInterpolator<8, 6>();
  CheckInterpolator<12, 4>();
  CheckInterpolator<12, 3>();
}

TEST(WarpsFir, DecimatorIgnoresBlocksThatAreNotWholeGroups) {
  const std::vector<float> taps = FirTestTaps(48);
  WarpsFirDecimator<48, 6> fir;
  fir.Init(taps.data());
  float in[13] = {1.0f}, out[3] = {-5.0f, -5.0f, -5.0f};
  fir.Process(in, out, 13);
  fir.Process(in, out, 0);
  EXPECT_EQ(out[0], -5.0f);
  // Nothing was taken in: the next block starts from silence.
  float x[6] = {0, 0, 0, 0, 0, 1.0f};
  fir.Process(x, out, 6);
  EXPECT_EQ(out[0], taps[0]);
}

}  // namespace
}  // namespace fent::warps
