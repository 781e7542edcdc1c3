// Cost of each effect and of the three-slot rack per 192-frame block, with
// the real-time factor (seconds of audio rendered per second of CPU).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/project/ProjectState.h"
#include "core/fx/FxRack.h"
#include "core/fx/FxRegistry.h"

namespace fent {
namespace {

constexpr int kBlock = 192;
constexpr double kBlockSeconds = kBlock / 48000.0;

struct BenchInput {
  float l[kBlock];
  float r[kBlock];
  BenchInput() {
    uint32_t s = 1;
    for (int n = 0; n < kBlock; ++n) {
      s = s * 1664525u + 1013904223u;
      l[n] = 0.3f * std::sin(0.05f * n) + 0.05f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
      r[n] = 0.3f * std::cos(0.05f * n);
    }
  }
};

void SetRealTimeFactor(benchmark::State& state) {
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlockSeconds,
                                             benchmark::Counter::kIsRate);
}

void BM_Effect(benchmark::State& state) {
  const FxDescriptor& row = FxRegistry()[state.range(0)];
  state.SetLabel(row.id);
  std::unique_ptr<Effect> fx(row.factory());
  fx->Init();
  FxSlotState slot;
  ResetFxSlot(slot, static_cast<int>(state.range(0)));
  const BenchInput in;
  float out_l[kBlock], out_r[kBlock];
  for (auto _ : state) {
    fx->Process(slot.params, in.l, in.r, out_l, out_r, kBlock, 120.0f);
    benchmark::DoNotOptimize(out_l[kBlock - 1]);
  }
  SetRealTimeFactor(state);
}
BENCHMARK(BM_Effect)->DenseRange(0, kFxTypeCount - 1);

// The rack with three effect ids: 0 is the default clouds, delay, reverb;
// 1 the three most expensive of the rest (reverb, shift, ensemble).
void BM_Rack(benchmark::State& state) {
  const char* const arrangements[2][3] = {{"clouds", "delay", "reverb"},
                                          {"reverb", "shift", "ensemble"}};
  FxSlotState slots[3];
  for (int i = 0; i < 3; ++i) ResetFxSlot(slots[i], FindFx(arrangements[state.range(0)][i]));
  state.SetLabel(state.range(0) == 0 ? "clouds delay reverb" : "reverb shift ensemble");
  FxRack rack;
  rack.Init();
  rack.SyncToProject(slots);
  const float returns[3] = {0.8f, 0.7f, 0.7f};
  const BenchInput in;
  const float* send_l[3] = {in.l, in.l, in.l};
  const float* send_r[3] = {in.r, in.r, in.r};
  float mix_l[kBlock] = {}, mix_r[kBlock] = {};
  for (auto _ : state) {
    rack.Process(slots, returns, send_l, send_r, mix_l, mix_r, kBlock, 120.0f);
    benchmark::DoNotOptimize(mix_l[kBlock - 1]);
    for (int n = 0; n < kBlock; ++n) mix_l[n] = mix_r[n] = 0.0f;
  }
  SetRealTimeFactor(state);
}
BENCHMARK(BM_Rack)->Arg(0)->Arg(1);

}  // namespace
}  // namespace fent
