// Cost of one rings or elements voice per 24-frame render (one control step
// of the rack), for each model at its most expensive setting, with the
// real-time factor (seconds of audio rendered per second of CPU). Rings plays
// four notes at once (a strum every 50 renders, so all voices ring), and its
// MODAL model also with one voice and its 60 modes; elements bows, blows and
// strikes at once, a new note every 200 renders.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/module/ParamDesc.h"
#include "modules/elements/ElementsEngine.h"
#include "modules/rings/RingsEngine.h"

namespace fent {
namespace {

constexpr int kFrames = 24;
constexpr double kRenderSeconds = kFrames / 48000.0;

void SetRate(benchmark::State& state) {
  state.counters["rtf"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRenderSeconds,
                                             benchmark::Counter::kIsRate);
}

void BM_RingsVoice(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  const bool one_voice = state.range(1) != 0;
  state.SetLabel(std::string(kRingsModelNames[model]) + (one_voice ? " x1" : " x4"));
  auto engine = std::make_unique<RingsEngine>();
  engine->Init();
  std::vector<float> knobs(kVoiceParamSlots, 0.0f);
  for (int i = 0; i < kRingsParamCount; ++i) knobs[i] = RingsParams()[i].default_value;
  knobs[kRingsModel] = static_cast<float>(model) / 11.0f;
  knobs[kRingsPolyphony] = one_voice ? 0.0f : 1.0f;
  knobs[kRingsDamping] = 0.8f;
  knobs[kRingsPosition] = 0.6f;  // mid-way effect amounts for the string machine
  float left[kFrames], right[kFrames];
  int call = 0;
  const float notes[4] = {48.0f, 55.0f, 60.0f, 64.0f};
  for (auto _ : state) {
    if (call % 50 == 0) engine->NoteOn(60, 0.9f);
    engine->Render(knobs.data(), left, right, kFrames, notes[(call / 50) % 4]);
    ++call;
    benchmark::DoNotOptimize(left[kFrames - 1]);
  }
  SetRate(state);
}

void RingsModels(benchmark::internal::Benchmark* b) {
  b->Args({0, 1});
  for (int model = 0; model < kRingsModelCount; ++model) b->Args({model, 0});
}
BENCHMARK(BM_RingsVoice)->ArgNames({"model", "one_voice"})->Apply(RingsModels);

void BM_ElementsVoice(benchmark::State& state) {
  const int model = static_cast<int>(state.range(0));
  state.SetLabel(kElementsModelNames[model]);
  auto engine = std::make_unique<ElementsEngine>();
  engine->Init();
  std::vector<float> knobs(kVoiceParamSlots, 0.0f);
  for (int i = 0; i < kElementsParamCount; ++i) knobs[i] = ElementsParams()[i].default_value;
  knobs[kElementsModel] = static_cast<float>(model) / 3.0f;
  knobs[kElementsBow] = 0.7f;
  knobs[kElementsBlow] = 0.8f;
  knobs[kElementsStrike] = 0.8f;
  knobs[kElementsSpace] = 0.6f;
  float left[kFrames], right[kFrames];
  int call = 0;
  for (auto _ : state) {
    if (call % 200 == 0) engine->NoteOn(60, 0.9f);
    if (call % 200 == 150) engine->NoteOff();
    engine->Render(knobs.data(), left, right, kFrames, 48.0f);
    ++call;
    benchmark::DoNotOptimize(left[kFrames - 1]);
  }
  SetRate(state);
}
BENCHMARK(BM_ElementsVoice)->ArgName("model")->DenseRange(0, 3);

}  // namespace
}  // namespace fent
