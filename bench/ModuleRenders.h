// The loop every voice-module benchmark runs: 24-frame renders at note 48,
// a note struck every `strike_every` renders, and the real-time factor
// (seconds of audio rendered per second of CPU) as the "rtf" counter.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

#include "core/module/Engine.h"

namespace fent::bench {

constexpr int kRenderFrames = 24;
constexpr double kRenderSeconds = kRenderFrames / 48000.0;

inline void ReportRealTimeFactor(benchmark::State& state, double seconds_per_iteration) {
  state.counters["rtf"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * seconds_per_iteration, benchmark::Counter::kIsRate);
}

inline void RenderStruckModule(benchmark::State& state, Engine& engine, const std::vector<float>& knobs,
                               int strike_every = 200) {
  float left[kRenderFrames], right[kRenderFrames];
  int call = 0;
  for (auto _ : state) {
    if (call++ % strike_every == 0) engine.NoteOn(60, 0.9f);
    engine.Render(knobs.data(), left, right, kRenderFrames, 48.0f);
    benchmark::DoNotOptimize(left[kRenderFrames - 1]);
  }
  ReportRealTimeFactor(state, kRenderSeconds);
}

}  // namespace fent::bench
