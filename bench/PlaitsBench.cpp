// Cost of one plaits voice per 24-frame render (one control step of the
// rack), for each of the 24 models, with the real-time factor
// (seconds of audio rendered per second of CPU). A note is struck every 200
// renders, so the low-pass gate and envelopes work as they do when played.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ModuleRenders.h"
#include "core/module/ParamDesc.h"
#include "modules/plaits/PlaitsEngine.h"

namespace fent {
namespace {

void BM_PlaitsVoice(benchmark::State& state) {
  const int slot = static_cast<int>(state.range(0));
  state.SetLabel(kPlaitsModelNames[slot]);
  std::unique_ptr<Engine> engine(CreatePlaitsEngine());
  engine->Init();
  std::vector<float> knobs(kVoiceParamSlots, 0.0f);
  for (int i = 0; i < kPlaitsParamCount; ++i) knobs[i] = PlaitsParams()[i].default_value;
  knobs[kPlaitsModel] = static_cast<float>(slot) / 23.0f;
  knobs[kPlaitsHarmonics] = 0.7f;  // detune on, resonance on: the usual playing ground
  knobs[kPlaitsTimbre] = 0.6f;
  bench::RenderStruckModule(state, *engine, knobs);
}

void AllModels(benchmark::internal::Benchmark* b) {
  for (int slot = 0; slot < plaits::kPlaitsModelCount; ++slot) b->Arg(slot);
}
BENCHMARK(BM_PlaitsVoice)->ArgName("model")->Apply(AllModels);

}  // namespace
}  // namespace fent
