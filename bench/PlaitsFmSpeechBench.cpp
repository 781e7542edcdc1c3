// Cost of the six-operator FM voice alone and of the speech engine's
// synthesizers, per 24-frame render, with the real-time factor (seconds of
// audio rendered per second of CPU).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "modules/plaits/PlaitsBufferAllocator.h"
#include "modules/plaits/engines/SixOpEngine.h"
#include "modules/plaits/engines/SpeechEngine.h"
#include "modules/plaits/fm/SixOpFactoryBanks.h"
#include "modules/plaits/fm/SixOpVoice.h"

namespace fent::plaits {
namespace {

constexpr int kFrames = 24;
constexpr double kRenderSeconds = kFrames / 48000.0;

struct alignas(16) Memory {
  uint8_t bytes[kPlaitsSharedBufferSize];
};

// One voice playing a patch of the first bank (0: electric piano, 16:
// drawbar organ in algorithm 32, 29: a bell) with its gate held, as the
// engine drives it: twice the block every second call.
void BM_SixOpVoice(benchmark::State& state) {
  Dx7Patch patch;
  Dx7PatchUnpack(kSixOpFactoryBanks[0] + state.range(0) * kDx7PackedPatchSize, &patch);
  char name[11] = {};
  std::memcpy(name, patch.name, 10);
  state.SetLabel(name);
  FmAlgorithms algorithms;
  algorithms.Init();
  auto voice = std::make_unique<SixOpVoice>();
  voice->Init(&algorithms, kPlaitsSampleRate);
  voice->SetPatch(&patch);
  SixOpVoiceParameters p;
  p.gate = true;
  p.note = 60.0f;
  p.velocity = 0.8f;
  float bus[3][2 * kFrames] = {};
  float* const buses[4] = {bus[0], bus[1], bus[2], bus[2]};
  for (auto _ : state) {
    voice->Render(p, buses, 2 * kFrames);
    benchmark::DoNotOptimize(bus[0][0]);
  }
  // Each render covers two blocks.
  state.counters["rtf"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * 2 * kRenderSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SixOpVoice)->ArgName("patch")->Arg(0)->Arg(16)->Arg(29);

// The speech engine at its three synthesizers, between two of them, and
// speaking words (a word every 400 renders).
void BM_SpeechEngine(benchmark::State& state) {
  auto memory = std::make_unique<Memory>();
  PlaitsBufferAllocator allocator(memory->bytes, sizeof(memory->bytes));
  auto engine = std::make_unique<SpeechEngine>();
  engine->Init(&allocator);
  engine->Reset();
  PlaitsEngineParameters p{};
  p.note = 48.0f;
  p.timbre = 0.5f;
  p.morph = 0.4f;
  p.accent = 0.8f;
  p.harmonics = static_cast<float>(state.range(0)) / 12.0f;
  float out[kFrames], aux[kFrames];
  int call = 0;
  for (auto _ : state) {
    p.trigger = call++ % 400 == 0 ? kTriggerRisingEdge | kTriggerHigh : 0;
    bool enveloped = false;
    engine->Render(p, out, aux, kFrames, &enveloped);
    benchmark::DoNotOptimize(out[kFrames - 1]);
  }
  state.counters["rtf"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRenderSeconds, benchmark::Counter::kIsRate);
}
// harmonics 0, 1/12, 1/6, 1/3 and 3/4 (a word bank)
BENCHMARK(BM_SpeechEngine)->ArgName("twelfths")->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(9);

}  // namespace
}  // namespace fent::plaits
