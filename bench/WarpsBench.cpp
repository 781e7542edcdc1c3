// Cost of one warps voice per 24-frame render (one control step of the
// rack) in each of its regions, with the real-time factor (seconds of audio
// rendered per second of CPU). Cross-modulation runs at six times
// oversampling; the vocoder splits both signals into 20 bands; the shifter
// runs 17 allpass stages and a quadrature oscillator; the voice source
// takes a new 192-frame block every eight renders, as the rack hands it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/module/ParamDesc.h"
#include "modules/warps/WarpsEngine.h"

namespace fent {
namespace {

constexpr int kFrames = 24;
constexpr double kRenderSeconds = kFrames / 48000.0;

struct Setting {
  const char* label;
  float algorithm;
  int source;
  float shifter;
};

constexpr Setting kSettings[] = {
    {"DIODE RING", 0.25f, kWarpsSourceSine, 0.0f},
    {"CROSSFOLD", 0.2f, kWarpsSourceSaw, 0.0f},
    {"VOCODER", 0.85f, kWarpsSourceNoise, 0.0f},
    {"FREQ SHIFTER", 0.8f, kWarpsSourceSine, 1.0f},
    {"VOICE INPUT", 0.4f, kWarpsSourceFirstVoice, 0.0f},
};

void BM_WarpsVoice(benchmark::State& state) {
  const Setting& s = kSettings[state.range(0)];
  state.SetLabel(s.label);
  std::unique_ptr<Engine> engine(CreateWarpsEngine());
  engine->Init();
  std::vector<float> knobs(kVoiceParamSlots, 0.0f);
  for (int i = 0; i < kWarpsParamCount; ++i) knobs[i] = WarpsParams()[i].default_value;
  knobs[kWarpsAlgorithm] = s.algorithm;
  knobs[kWarpsModSource] = static_cast<float>(s.source) / 11.0f;
  knobs[kWarpsFreqShifter] = s.shifter;
  std::vector<float> other_left(192), other_right(192);
  for (int i = 0; i < 192; ++i) other_left[i] = other_right[i] = 0.5f * std::sin(0.05f * i);
  float left[kFrames], right[kFrames];
  int call = 0;
  for (auto _ : state) {
    if (call++ % 8 == 0) {
      int voice = -1;
      if (engine->WantsVoiceInput(knobs.data(), &voice)) {
        engine->SetVoiceInput(other_left.data(), other_right.data(), 192);
      }
    }
    engine->Render(knobs.data(), left, right, kFrames, 48.0f);
    benchmark::DoNotOptimize(left[kFrames - 1]);
  }
  state.counters["rtf"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kRenderSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WarpsVoice)->ArgName("setting")->DenseRange(0, 4);

}  // namespace
}  // namespace fent
