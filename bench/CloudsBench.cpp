// Cost of the granular effect per 192-frame rack block, in each playback mode
// and quality, with the real-time factor (block duration / processing time).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/fx/FxFactories.h"

namespace fent {
namespace {

constexpr int kBlock = 192;
constexpr double kBlockSeconds = kBlock / 48000.0;

void BM_CloudsFxBlock(benchmark::State& state, int mode, int quality) {
  std::unique_ptr<Effect> fx(CreateCloudsFx());
  fx->Init();
  // Default knobs, with DENSITY up so granular mode keeps many grains sounding.
  float params[12] = {0.3f, 0.5f, 0.5f, 0.9f, 0.5f, 1.0f, 0.6f, 0.2f, 0.3f, 0.0f, 0.0f, 0.0f};
  params[9] = mode / 3.0f;
  params[11] = quality / 3.0f;
  std::vector<float> in_l(kBlock), in_r(kBlock), out_l(kBlock), out_r(kBlock);
  float phase = 0.0f;
  auto fill = [&] {
    for (int i = 0; i < kBlock; ++i) {
      phase += 0.0577f;
      in_l[i] = 0.5f * std::sin(phase);
      in_r[i] = 0.5f * std::sin(1.01f * phase);
    }
  };
  // Warm up past the spectral latency and the grain build-up.
  for (int n = 0; n < 400; ++n) {
    fill();
    fx->Process(params, in_l.data(), in_r.data(), out_l.data(), out_r.data(), kBlock, 120.0f);
  }
  for (auto _ : state) {
    fill();
    fx->Process(params, in_l.data(), in_r.data(), out_l.data(), out_r.data(), kBlock, 120.0f);
    benchmark::DoNotOptimize(out_l.data());
  }
  state.counters["rtf"] = benchmark::Counter(kBlockSeconds * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

const char* const kModeNames[] = {"granular", "stretch", "loop_delay", "spectral"};
const char* const kQualityNames[] = {"16b_stereo", "16b_mono", "8b_stereo", "8b_mono"};

[[maybe_unused]] const bool kRegistered = [] {
  for (int m = 0; m < 4; ++m) {
    for (int q = 0; q < 4; ++q) {
      const std::string name = std::string("BM_CloudsFxBlock/") + kModeNames[m] + "/" + kQualityNames[q];
      benchmark::RegisterBenchmark(name.c_str(), BM_CloudsFxBlock, m, q);
    }
  }
  return true;
}();

}  // namespace
}  // namespace fent
