// Test plug-in whose module is slow: a quiet sine whose Render takes 50 ms,
// in every call (variant 0, "plugslow") or in its first call only (variant 1,
// "plugslow1"). A test may hand it a function that advances the test's own
// clock instead: then it takes no real time at all and the rack's timing of
// it is deterministic.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "core/module/Engine.h"
#include "core/io/PluginApi.h"

#ifndef FENT_TEST_VARIANT
#define FENT_TEST_VARIANT 0
#endif

namespace {

constexpr int64_t kSlowNs = 50000000;

void (*g_advance)(int64_t ns) = nullptr;

class SlowModule : public fent::Engine {
 public:
  const char* Name() override { return "SLOW SINE"; }
  const char* Subtitle() override { return "PLUG-IN"; }
  const char* Description() override { return "TAKES ITS TIME"; }
#if FENT_TEST_VARIANT == 0
  fent::EngineIdentity Identity() override { return {0x808080, "plugslow"}; }
#else
  fent::EngineIdentity Identity() override { return {0x808080, "plugslow1"}; }
#endif
  const char* Help() override { return ""; }
  int ParamCount() override { return 0; }
  const fent::ParamDesc* Params() override { return nullptr; }
  void Init() override { phase_ = 0.0; }
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float*, float* left, float* right, int frames, float) override {
    if (FENT_TEST_VARIANT == 0 || renders_ == 0) TakeTime();
    ++renders_;
    for (int i = 0; i < frames; ++i) {
      const float s = 0.25f * static_cast<float>(std::sin(phase_ * 6.283185307179586));
      left[i] = s;
      right[i] = s;
      phase_ += 220.0 / 48000.0;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
  }
  std::string DisplayText(const float*) override { return "SLOW"; }

 private:
  static void TakeTime() {
    if (g_advance != nullptr) {
      g_advance(kSlowNs);
    } else {
      std::this_thread::sleep_for(std::chrono::nanoseconds(kSlowNs));
    }
  }

  double phase_ = 0.0;
  int64_t renders_ = 0;
};

fent::Engine* Create(fent::PluginHostApi*) { return new SlowModule(); }

#if FENT_TEST_VARIANT == 0
const fent::PluginModuleEntry kModules[] = {{"plugslow", "TESTS", Create}};
#else
const fent::PluginModuleEntry kModules[] = {{"plugslow1", "TESTS", Create}};
#endif
fent::PluginDescriptor g_descriptor = {6, "SLOW TESTER", "SLOW MODULES", 1, kModules, 0, nullptr};

}  // namespace

extern "C" fent::PluginDescriptor* fent_plugin_entry(fent::PluginHostApi*) { return &g_descriptor; }

// Render then advances the test's clock by its cost instead of sleeping.
extern "C" void fent_test_use_clock(void (*advance)(int64_t ns)) { g_advance = advance; }
