// Real-time headroom of the whole rack on its own render path:
// - ten plaits voices of the CLASSIC VCF model playing a pattern through the
//   default effects, on the calling thread and with the three-worker pool;
// - the demo song with every module it uses;
// - block times over 60 s of the ten heavy voices with the pool (median,
//   99.9th percentile and maximum, in microseconds), quiet and under other
//   load the benchmark makes itself;
// - block times of the demo and of the ten voices under heavy other load,
//   the calling thread alone against the pool as shipped and forced on;
// - the processor time an idle pool uses;
// - saving and loading the largest project: every step, lane, lock, route.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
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
void SetUpTenVcfVoices(Rack& rack, int workers, bool realtime = false) {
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
  rack.engine->Start(workers, realtime);
  rack.engine->SetPoolUse(PoolUse::kAlways);  // with workers, the pool for every block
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

// Other load made by the benchmark itself: `per_hardware_thread` threads per
// hardware thread at normal priority, each spinning on integer arithmetic
// until stopped, so every core is wanted by more threads than it can run
// (like a build beside the instrument).
class BusyLoad {
 public:
  explicit BusyLoad(int per_hardware_thread) {
    const unsigned n = std::max(1u, std::thread::hardware_concurrency()) *
                       static_cast<unsigned>(std::max(0, per_hardware_thread));
    for (unsigned i = 0; i < n; ++i) {
      threads_.emplace_back([this, i] {
        uint32_t x = i + 1;
        while (!stop_.load(std::memory_order_relaxed)) {
          for (int k = 0; k < 1000; ++k) x = x * 1664525u + 1013904223u;
          benchmark::DoNotOptimize(x);
        }
      });
    }
  }
  ~BusyLoad() {
    stop_.store(true, std::memory_order_relaxed);
    for (std::thread& t : threads_) t.join();
  }
  int Threads() const { return static_cast<int>(threads_.size()); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The benchmark's thread plays the audio device thread; its scheduling is put
// back afterwards so later benchmarks run as before.
class KeepThreadScheduling {
 public:
  KeepThreadScheduling() { pthread_getschedparam(pthread_self(), &policy_, &param_); }
  ~KeepThreadScheduling() { pthread_setschedparam(pthread_self(), policy_, &param_); }

 private:
  int policy_ = SCHED_OTHER;
  sched_param param_{};
};

// Every block of 60 s of the ten voices timed on its own, pool on, through
// the device pull (Process, one block per call) as the audio device thread
// runs it, paced like a device: each block starts at its own 4 ms mark (late
// blocks start at once), so the workers sleep between blocks as they do in
// the program. The worst blocks are what a listener hears as a glitch.
// Argument 0: 1 = other load (BusyLoad) during the 60 s; argument 1: 1 = the
// workers and this thread ask for real-time scheduling, as the program does.
void BM_PooledBlockTimes(benchmark::State& state) {
  const bool loaded = state.range(0) != 0;
  const bool realtime = state.range(1) != 0;
  const KeepThreadScheduling keep;
  Rack rack;
  SetUpTenVcfVoices(rack, 3, realtime);
  const int blocks = static_cast<int>(60.0 / kBlockSeconds);
  std::vector<double> us(static_cast<size_t>(blocks));
  float out[2 * kBlockFrames];
  int load_threads = 0;
  for (auto _ : state) {
    const BusyLoad load(loaded ? 1 : 0);
    load_threads = load.Threads();
    const auto start = std::chrono::steady_clock::now();
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kBlockSeconds));
    for (int b = 0; b < blocks; ++b) {
      std::this_thread::sleep_until(start + b * period);
      const auto t0 = std::chrono::steady_clock::now();
      rack.engine->Process(out, kBlockFrames);
      us[static_cast<size_t>(b)] =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
  }
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99.9_us"] = us[us.size() * 999 / 1000];
  state.counters["max_us"] = us.back();
  state.counters["over_1ms"] =
      static_cast<double>(us.end() - std::upper_bound(us.begin(), us.end(), 1000.0));
  state.counters["load_threads"] = load_threads;
  int policy = SCHED_OTHER;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  state.SetLabel(std::string(loaded ? "other load" : "quiet") +
                 (policy == SCHED_FIFO ? ", real-time" : ", normal priority"));
}
BENCHMARK(BM_PooledBlockTimes)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Block times of the three ways of rendering the voices, side by side under
// the same heavy other load: the calling thread alone (PoolUse::kNever), the
// pool as the program uses it (kAsNeeded) and the pool for every block
// (kAlways), each rack with three real-time workers as the program starts
// them, and a second calling-thread rack as a control. Argument 0: 0 = the demo song, 1 = the ten voices. Two busy threads
// per hardware thread run throughout; the three racks take turns, in a
// rotating order, in 2 s slices (paced like a device: one block per Process
// call, each at its own 4 ms mark) until each has played 60 s, so slow
// phases of the machine fall on all of them alike. Prints worst block, 99.9th
// percentile and blocks over 1 ms for each, and the load average (1 min) at
// the start and end.
void BM_BlockTimesUnderLoad(benchmark::State& state) {
  const bool ten_voices = state.range(0) != 0;
  const KeepThreadScheduling keep;
  // A second calling-thread rack shows how far two identical settings drift
  // apart on this machine in the same run.
  constexpr int kSettings = 4;
  const PoolUse uses[kSettings] = {PoolUse::kNever, PoolUse::kAsNeeded, PoolUse::kAlways,
                                   PoolUse::kNever};
  const char* const names[kSettings] = {"calling thread only", "pool as shipped", "pool forced on",
                                        "calling thread only, second rack"};
  const char* const keys[kSettings] = {"alone", "shipped", "forced", "alone2"};
  std::unique_ptr<Rack> racks[kSettings];
  for (int i = 0; i < kSettings; ++i) {
    racks[i] = std::make_unique<Rack>();
    Rack& rack = *racks[i];
    if (ten_voices) {
      SetUpTenVcfVoices(rack, 3, true);
    } else {
      LoadDemoProject(*rack.project, *rack.engine);
      rack.engine->Start(3, true);
      rack.engine->PushEvent(AudioEvent{kPlay, 0, 0, 0, 0});
    }
    rack.engine->SetPoolUse(uses[i]);
    rack.Render(250);
  }
  constexpr int kSliceBlocks = 500;  // 2 s
  const int blocks = static_cast<int>(60.0 / kBlockSeconds);
  std::vector<double> us[kSettings];
  int64_t pooled_before[kSettings];
  for (int i = 0; i < kSettings; ++i) {
    us[i].reserve(static_cast<size_t>(blocks));
    pooled_before[i] = racks[i]->engine->pooled_blocks();
  }
  float out[2 * kBlockFrames];
  double load_start[3] = {};  // getloadavg's 1, 5 and 15 min
  double load_end[3] = {};
  int load_threads = 0;
  for (auto _ : state) {
    const BusyLoad load(2);
    load_threads = load.Threads();
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the load settles in
    getloadavg(load_start, 3);
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kBlockSeconds));
    for (int done = 0, round = 0; done < blocks; done += kSliceBlocks, ++round) {
      const int n = std::min(kSliceBlocks, blocks - done);
      for (int k = 0; k < kSettings; ++k) {
        const int i = (k + round) % kSettings;  // each setting leads a round in turn
        const auto start = std::chrono::steady_clock::now() + period;
        for (int b = 0; b < n; ++b) {
          std::this_thread::sleep_until(start + b * period);
          const auto t0 = std::chrono::steady_clock::now();
          racks[i]->engine->Process(out, kBlockFrames);
          us[i].push_back(
              std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        }
      }
    }
    getloadavg(load_end, 3);
  }
  std::printf("\n%s, 60 s each, %d busy threads, load average %.1f at the start, %.1f at the end\n",
              ten_voices ? "ten VCF voices" : "demo song", load_threads, load_start[0], load_end[0]);
  std::printf("| setting | worst block | 99.9th pct | blocks over 1 ms | pooled blocks |\n");
  for (int i = 0; i < kSettings; ++i) {
    std::vector<double>& t = us[i];
    std::sort(t.begin(), t.end());
    const double worst = t.back();
    const double p999 = t[t.size() * 999 / 1000];
    const auto over = static_cast<double>(t.end() - std::upper_bound(t.begin(), t.end(), 1000.0));
    const auto pooled = static_cast<double>(racks[i]->engine->pooled_blocks() - pooled_before[i]);
    std::printf("| %s | %.0f us | %.0f us | %.0f | %.0f of %zu |\n", names[i], worst, p999, over,
                pooled, t.size());
    state.counters[std::string(keys[i]) + "_max_us"] = worst;
    state.counters[std::string(keys[i]) + "_p99.9_us"] = p999;
    state.counters[std::string(keys[i]) + "_over_1ms"] = over;
    state.counters[std::string(keys[i]) + "_pooled"] = pooled;
  }
  state.counters["load_start"] = load_start[0];
  state.counters["load_end"] = load_end[0];
  state.counters["load_threads"] = load_threads;
  int policy = SCHED_OTHER;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  state.SetLabel(std::string(ten_voices ? "ten voices" : "demo") +
                 (policy == SCHED_FIFO ? ", real-time" : ", normal priority"));
}
BENCHMARK(BM_BlockTimesUnderLoad)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Nanoseconds every thread of this program but the calling one has spent on
// a processor (the scheduler's own per-thread count, /proc/self/task/*/schedstat).
double OtherThreadsCpuNs() {
  const std::string self = std::to_string(static_cast<long>(gettid()));
  double ns = 0.0;
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return 0.0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.' || self == entry->d_name) continue;
    std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/schedstat");
    double thread_ns = 0.0;
    if (stat >> thread_ns) ns += thread_ns;
  }
  closedir(dir);
  return ns;
}

// Processor time the pool's three workers use over one second while they sit
// idle after rendering (the benchmark's thread sleeps): next to nothing, since
// idle workers sleep on a wait.
void BM_IdlePoolCpu(benchmark::State& state) {
  Rack rack;
  SetUpTenVcfVoices(rack, 3, false);  // the pool has just rendered a second
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the last block's wake-ups settle
  double cpu_us = 0.0;
  for (auto _ : state) {
    const double before = OtherThreadsCpuNs();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    cpu_us = (OtherThreadsCpuNs() - before) * 1e-3;
  }
  state.counters["workers_cpu_us_per_s"] = cpu_us;
}
BENCHMARK(BM_IdlePoolCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
