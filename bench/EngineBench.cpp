// AudioEngine::RenderBlock with all ten voices playing a pattern through a
// test module of realistic cost (three saws and a filter per frame), on the
// calling thread alone and with the three-worker pool; with the effects rack
// emptied (the voices, mixer and master alone) and with its three default
// effects. Reports the time per 192-frame block and the real-time factor
// (seconds of audio per second of CPU alone; of wall time for the pooled
// runs, whose work is spread over four threads).
#include <benchmark/benchmark.h>

#include <memory>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/ProjectState.h"
#include "core/project/Settings.h"
#include "core/project/VoiceParamsReset.h"
#include "tests/support/EngineProbe.h"

namespace fent {
namespace {

constexpr double kBlockSeconds = static_cast<double>(kBlockFrames) / kSampleRate;

int TestSynthIndex() {
  const int found = FindEngine("testsynth");
  if (found >= 0) return found;
  RegisterEngine("testsynth", "TEST", [] { return static_cast<Engine*>(new testing::TestSynth()); },
                 false, kBuiltinAbi);
  return FindEngine("testsynth");
}

void BM_EngineRenderBlock(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  const bool effects = state.range(1) != 0;
  auto project = std::make_unique<ProjectState>();
  Settings settings;
  auto engine = std::make_unique<AudioEngine>(*project, settings, nullptr);
  ResetProject(*project, *engine);
  const int index = TestSynthIndex();
  for (int v = 0; v < kVoiceCount; ++v) {
    CopyText(project->module_id[v], "testsynth");
    Track& track = project->track[0][v];
    for (int j = 0; j < 16; ++j) {
      track.steps[j].on = 1;
      track.steps[j].note = static_cast<uint8_t>(36 + (v * 5 + j * 7) % 36);
    }
    project->voice[v].lfo[0].dest = 0;  // a sine route on the first knob
    project->voice[v].lfo[0].depth = 0.5f;
  }
  engine->SyncEnginesToProject();
  for (int v = 0; v < kVoiceCount; ++v) ResetVoiceParams(index, project->voice[v]);
  for (int v = 0; v < kVoiceCount; ++v) {
    project->voice[v].lfo[0].dest = 0;
    project->voice[v].lfo[0].depth = 0.5f;
  }
  engine->Start(workers);
  engine->SetPoolUse(PoolUse::kAlways);  // measure the pool itself
  if (!effects) {
    for (int slot = 0; slot < FxRack::kSlots; ++slot) {
      delete engine->fx_rack.Swap(slot, engine->fx_rack.type[slot], nullptr);
    }
  }
  engine->PushEvent(AudioEvent{kPlay, 0, 0, 0, 0});
  float left[kBlockFrames];
  float right[kBlockFrames];
  for (int i = 0; i < 250; ++i) engine->RenderBlock(left, right);  // a second in: all sounding

  for (auto _ : state) {
    engine->RenderBlock(left, right);
    benchmark::DoNotOptimize(left[0]);
  }
  state.counters["rtf"] = benchmark::Counter(kBlockSeconds * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.SetLabel(std::string(workers ? "3 workers" : "calling thread") +
                 (effects ? ", effects" : ", no effects"));
}

// Alone: CPU time of the calling thread. Pooled: wall time, since the voices
// render on four threads and what matters is when the block is done.
BENCHMARK(BM_EngineRenderBlock)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineRenderBlock)
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace fent
