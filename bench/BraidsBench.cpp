// Cost of one braids voice per 24-frame render (one control step of the
// rack: two 96 kHz blocks of the shape, the post-processing and the 2:1
// decimator) for each of the 47 shapes, with the real-time factor (seconds
// of audio rendered per second of CPU). A note is struck every 200 renders.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/ModuleRenders.h"
#include "core/module/ParamDesc.h"
#include "modules/braids/BraidsEngine.h"

namespace fent {
namespace {

void BM_BraidsVoice(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  state.SetLabel(kBraidsShapeNames[shape]);
  std::unique_ptr<Engine> engine(CreateBraidsEngine());
  engine->Init();
  std::vector<float> knobs(kVoiceParamSlots, 0.0f);
  for (int i = 0; i < kBraidsParamCount; ++i) knobs[i] = engine->Params()[i].default_value;
  knobs[kBraidsShape] = static_cast<float>(shape) / 46.0f;
  knobs[kBraidsTimbre] = 0.6f;
  knobs[kBraidsColour] = 0.4f;
  bench::RenderStruckModule(state, *engine, knobs);
}
BENCHMARK(BM_BraidsVoice)->ArgName("shape")->DenseRange(0, kBraidsShapeCount - 1);

}  // namespace
}  // namespace fent
