// Real-time headroom of the whole rack on its own render path:
// - ten plaits voices of the CLASSIC VCF model playing a pattern through the
//   default effects, on the calling thread and with the three-worker pool;
// - the demo song with every module it uses;
// - block times over 60 s of the ten heavy voices with the pool (99.9th
//   percentile and maximum, in microseconds);
// - saving and loading the largest project: every step, lane, lock, route.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/AudioEngine.h"
#include "core/project/DemoProject.h"
#include "core/project/ProjectReader.h"
#include "core/project/ProjectState.h"
#include "core/project/ProjectWriter.h"
#include "core/project/Settings.h"
#include "core/project/VoiceParamsReset.h"
#include "core/registry/EngineRegistry.h"
#include "tests/support/MaximalProject.h"

namespace fent {
namespace {

constexpr double kBlockSeconds = static_cast<double>(kBlockFrames) / kSampleRate;

struct Rack {
  std::unique_ptr<ProjectState> project = std::make_unique<ProjectState>();
  Settings settings;
  std::unique_ptr<AudioEngine> engine;
  float left[kBlockFrames] = {};
  float right[kBlockFrames] = {};

  Rack() {
    settings.midi_clock_out = 0;
    engine = std::make_unique<AudioEngine>(*project, settings, nullptr);
    ResetProject(*project, *engine);
  }
  void Render(int blocks) {
    for (int b = 0; b < blocks; ++b) engine->RenderBlock(left, right);
  }
};

// Ten plaits voices of the classic filtered model, each playing a pattern of
// sixteen notes, with the default effects.
void SetUpTenVcfVoices(Rack& rack, int workers) {
  ProjectState& p = *rack.project;
  const int plaits = FindEngine("plaits");
  for (int v = 0; v < kVoiceCount; ++v) {
    CopyText(p.module_id[v], "plaits");
    ResetVoiceParams(plaits, p.voice[v]);
  }
  rack.engine->SyncEnginesToProject();
  for (int v = 0; v < kVoiceCount; ++v) {
    SetParamOption(p, v, "MODEL", "CLASSIC VCF");
    Track& track = p.track[0][v];
    for (int j = 0; j < 16; ++j) {
      track.steps[j].on = 1;
      track.steps[j].note = static_cast<uint8_t>(36 + (v * 5 + j * 7) % 36);
    }
  }
  rack.engine->Start(workers);
  rack.engine->PushEvent(AudioEvent{kPlay, 0, 0, 0, 0});
  rack.Render(250);  // a second in: every voice sounding
}

void BM_TenVcfVoices(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  Rack rack;
  rack.engine->skip_silent_work = state.range(1) != 0;
  SetUpTenVcfVoices(rack, workers);
  for (auto _ : state) {
    rack.Render(1);
    benchmark::DoNotOptimize(rack.left[0]);
  }
  state.counters["rtf"] = benchmark::Counter(kBlockSeconds * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
  state.SetLabel(workers ? "3 workers, wall time" : "calling thread");
}
BENCHMARK(BM_TenVcfVoices)->Args({0, 1})->Args({0, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TenVcfVoices)->Args({3, 1})->Unit(benchmark::kMicrosecond)->UseRealTime();

// Argument 0 renders everything, even work whose result is silence (as the
// rack did before it learned to skip it).
void BM_DemoSong(benchmark::State& state) {
  Rack rack;
  LoadDemoProject(*rack.project, *rack.engine);
  rack.engine->skip_silent_work = state.range(0) != 0;
  rack.engine->Start(0);
  rack.engine->PushEvent(AudioEvent{kPlay, 0, 0, 0, 0});
  rack.Render(250);
  for (auto _ : state) {
    rack.Render(1);
    benchmark::DoNotOptimize(rack.left[0]);
  }
  state.counters["rtf"] = benchmark::Counter(kBlockSeconds * static_cast<double>(state.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DemoSong)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Every block of 60 s of the ten voices timed on its own, pool on: the
// worst blocks are what a listener hears as a glitch.
void BM_PooledBlockTimes(benchmark::State& state) {
  Rack rack;
  SetUpTenVcfVoices(rack, 3);
  const int blocks = static_cast<int>(60.0 / kBlockSeconds);
  std::vector<double> us(static_cast<size_t>(blocks));
  for (auto _ : state) {
    for (int b = 0; b < blocks; ++b) {
      const auto t0 = std::chrono::steady_clock::now();
      rack.Render(1);
      us[static_cast<size_t>(b)] =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99.9_us"] = us[us.size() * 999 / 1000];
  state.counters["max_us"] = us.back();
  state.counters["period_us"] = kBlockSeconds * 1e6;
}
BENCHMARK(BM_PooledBlockTimes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::unique_ptr<ProjectState> MaximalProject() {
  auto p = std::make_unique<ProjectState>();
  ResetProjectData(*p);
  testing::FillMaximalProject(*p, 7);
  return p;
}

void BM_SaveMaximalProject(benchmark::State& state) {
  const auto p = MaximalProject();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = SaveProjectText(*p);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SaveMaximalProject)->Unit(benchmark::kMillisecond);

void BM_LoadMaximalProject(benchmark::State& state) {
  const std::string text = SaveProjectText(*MaximalProject());
  auto q = std::make_unique<ProjectState>();
  for (auto _ : state) {
    const bool ok = ReadProjectText(text.c_str(), *q);
    benchmark::DoNotOptimize(ok);
  }
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_LoadMaximalProject)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace fent
