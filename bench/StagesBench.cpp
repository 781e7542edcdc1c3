// Cost of one six-partial oscillator voice per 24-frame render, with the
// real-time factor (seconds of audio rendered per second of CPU), for the
// cheapest and the costliest waveform pair. Plucked notes every 200 renders.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ModuleRenders.h"
#include "core/module/ParamDesc.h"
#include "modules/stages/StagesEngine.h"

namespace fent {
namespace {

void BM_StagesVoice(benchmark::State& state) {
  const float wave = static_cast<float>(state.range(0)) / 5.0f;
  state.SetLabel(kStagesWaveNames[state.range(0)]);
  std::unique_ptr<Engine> engine(CreateStagesEngine());
  engine->Init();
  std::vector<float> knobs(kVoiceParamSlots, 0.0f);
  for (int i = 0; i < kStagesParamCount; ++i) knobs[i] = engine->Params()[i].default_value;
  knobs[kStagesFundamentalWave] = wave;
  knobs[kStagesPartialWave] = wave;
  knobs[kStagesPluck] = 0.6f;
  bench::RenderStruckModule(state, *engine, knobs);
}
BENCHMARK(BM_StagesVoice)->ArgName("wave")->Arg(0)->Arg(1)->Arg(3)->Arg(5);

}  // namespace
}  // namespace fent
