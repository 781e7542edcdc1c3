// Cost of the four-drum kit voice per 24-frame render, with the real-time
// factor: the four drums run every render whether struck or not; here all
// four are struck in a busy pattern (kick every 20 renders, hat every 10).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/module/Engine.h"
#include "modules/peaks/PeaksEngine.h"

namespace fent {
namespace {

constexpr int kFrames = 24;
constexpr double kRenderSeconds = kFrames / 48000.0;

void BM_PeaksKit(benchmark::State& state) {
  std::unique_ptr<Engine> engine(CreatePeaksEngine());
  engine->Init();
  std::vector<float> block(kMaxSubtracks * kMaxSubtrackParams, 0.0f);
  for (int s = 0; s < engine->SubtrackCount(); ++s) {
    for (int k = 0; k < engine->SubtrackParamCount(s); ++k) {
      block[static_cast<size_t>(s * kMaxSubtrackParams + k)] = engine->SubtrackParams(s)[k].default_value;
    }
  }
  block[3 * kMaxSubtrackParams + 3] = static_cast<float>(state.range(0)) / 2.0f;  // FM NOISE
  engine->SetSubtrackValues(block.data());
  float left[kFrames], right[kFrames];
  int call = 0;
  for (auto _ : state) {
    if (call % 20 == 0) engine->TriggerSubtrack(0, 1.0f);
    if (call % 40 == 10) engine->TriggerSubtrack(1, 0.8f);
    if (call % 10 == 5) engine->TriggerSubtrack(2, 0.6f);
    if (call % 30 == 7) engine->TriggerSubtrack(3, 0.9f);
    ++call;
    engine->Render(nullptr, left, right, kFrames, 60.0f);
    benchmark::DoNotOptimize(left[kFrames - 1]);
  }
  state.counters["rtf"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRenderSeconds, benchmark::Counter::kIsRate);
}
// FM NOISE 0: full overdrive; 1: neither; 2: full noise.
BENCHMARK(BM_PeaksKit)->ArgName("fm_noise")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
}  // namespace fent
