// The work a module swap does under the engine mutex (CommitModuleSwap): the
// voice's routes and the step locks of all 16 patterns remapped, its kit-lane
// locks cleared, its knob block and id written, the module pointer exchanged.
// The audio callback outputs silence while the interface holds the mutex, so
// this must stay far below one callback (512 frames at 48 kHz: 10.7 ms).
// Creating, initialising and deleting the modules is outside the lock and
// outside the measurement.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "ui/pickers/ModuleSwap.h"

namespace fent {
namespace {

void BM_ModuleSwapUnderMutex(benchmark::State& state) {
  auto project = std::make_unique<ProjectState>();
  Settings settings;
  auto engine = std::make_unique<AudioEngine>(*project, settings, nullptr);
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    ResetProject(*project, *engine);
  }
  // Worst case: every lock slot of every step and lane step holds a lock.
  for (auto& pattern : project->track) {
    for (Track& track : pattern) {
      for (Step& step : track.steps) std::fill(std::begin(step.locks), std::end(step.locks), 1234);
      for (auto& lane : track.lanes) {
        for (Step& step : lane) std::fill(std::begin(step.locks), std::end(step.locks), 4321);
      }
    }
  }
  const int indices[2] = {FindEngine(DefaultModuleId(0)), FindEngine(DefaultModuleId(1))};
  int next = 1;
  for (auto _ : state) {
    state.PauseTiming();
    PreparedModuleSwap swap;
    swap.voice = 3;
    swap.registry_index = indices[next];
    swap.module = List()[indices[next]].factory();
    swap.module->Init();
    Engine* from = EnginePrototype(indices[1 - next]);
    Engine* to = EnginePrototype(indices[next]);
    swap.map = MakeKnobSlotMap(from->Params(), from->ParamCount(), to->Params(), to->ParamCount());
    CopyText(swap.id, List()[indices[next]].id);
    state.ResumeTiming();

    Engine* old;
    {
      std::lock_guard<std::mutex> lock(engine->engine_mutex);
      old = CommitModuleSwap(*project, *engine, swap);
    }

    state.PauseTiming();
    delete old;
    next = 1 - next;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ModuleSwapUnderMutex)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fent
