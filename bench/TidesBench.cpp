// Cost of one four-slope voice per 24-frame render (three 8-frame generator
// calls), with the real-time factor, for each ramp and output mode, with
// SMOOTHNESS smoothing (0.3) or folding (0.8). A note every 200 renders.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/module/ParamDesc.h"
#include "modules/tides/TidesEngine.h"

namespace fent {
namespace {

constexpr int kFrames = 24;
constexpr double kRenderSeconds = kFrames / 48000.0;

void BM_TidesVoice(benchmark::State& state) {
  const int ramp = static_cast<int>(state.range(0)) / 4;
  const int output = static_cast<int>(state.range(0)) % 4;
  const float smoothness = state.range(1) != 0 ? 0.8f : 0.3f;
  state.SetLabel(std::string(kTidesRampModeNames[ramp]) + " " + kTidesOutputModeNames[output] +
                 (state.range(1) != 0 ? " FOLD" : " SMOOTH"));
  std::unique_ptr<Engine> engine(CreateTidesEngine());
  engine->Init();
  std::vector<float> knobs(kVoiceParamSlots, 0.0f);
  for (int i = 0; i < kTidesParamCount; ++i) knobs[i] = engine->Params()[i].default_value;
  knobs[kTidesRampMode] = static_cast<float>(ramp) / 2.0f;
  knobs[kTidesOutputMode] = static_cast<float>(output) / 3.0f;
  knobs[kTidesSmoothness] = smoothness;
  knobs[kTidesShift] = 0.8f;
  float left[kFrames], right[kFrames];
  int call = 0;
  for (auto _ : state) {
    if (call % 200 == 0) engine->NoteOn(60, 0.9f);
    if (call % 200 == 150) engine->NoteOff();
    ++call;
    engine->Render(knobs.data(), left, right, kFrames, 48.0f);
    benchmark::DoNotOptimize(left[kFrames - 1]);
  }
  state.counters["rtf"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRenderSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TidesVoice)->ArgNames({"mode", "fold"})->ArgsProduct({benchmark::CreateDenseRange(0, 11, 1), {0, 1}});

}  // namespace
}  // namespace fent
