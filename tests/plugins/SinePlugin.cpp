// Test plug-in with sound modules: a sine voice under a few ids, plus rows a
// loader must skip or refuse. Built twice: variant 0 ("plugsine" and the
// awkward rows) and variant 1 ("plugsine-b" alone, no descriptor name).
#include <cmath>
#include <string>

#include "core/module/Engine.h"
#include "core/io/PluginApi.h"

#ifndef FENT_TEST_VARIANT
// With no variant given at build time, the variant 0 rows are built.
#define FENT_TEST_VARIANT 0
#endif

namespace {

// Render reads only LEVEL (params[0]). DETUNE is declared but never used.
const fent::ParamDesc kParams[2] = {
    {"LEVEL", "LVL", fent::kParamPercent, 0.8f, 0, nullptr},
    {"DETUNE", "DET", fent::kParamBipolar, 0.5f, 0, nullptr},
};

// Every row creates this class, so the module reports the id "plugsine" even when it was made from
// the "plugsine-b" row.
class SineModule : public fent::Engine {
 public:
  const char* Name() override { return "TEST SINE"; }
  const char* Subtitle() override { return "PLUG-IN"; }
  const char* Description() override { return "A SINE"; }
  fent::EngineIdentity Identity() override { return {0x40A0FF, "plugsine"}; }
  const char* Help() override { return "LEVEL|HOW LOUD"; }
  int ParamCount() override { return 2; }
  const fent::ParamDesc* Params() override { return kParams; }
  void Init() override { phase_ = 0.0; }
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float* params, float* left, float* right, int frames, float pitch) override {
    // Turns a note number into Hz with 440 Hz at note 69. For example, note 81 gives 440 *
    // 2^(12/12) = 880 Hz.
    const double hz = 440.0 * std::pow(2.0, (pitch - 69.0) / 12.0);
    for (int i = 0; i < frames; ++i) {
      const float s = params[0] * static_cast<float>(std::sin(phase_ * 6.283185307179586));
      left[i] = s;
      right[i] = s;
      // The phase step assumes a rate of 48000 frames per second. The wrap below keeps the phase
      // in [0, 1).
      phase_ += hz / 48000.0;
      if (phase_ >= 1.0) phase_ -= 1.0;
    }
  }
  std::string DisplayText(const float*) override { return "SINE"; }

 private:
  double phase_ = 0.0;
};

// Holds the last host pointer handed to the entry or to Create, so a test can read it back through
// fent_test_host.
fent::PluginHostApi* g_host = nullptr;
int g_creates = 0;

fent::Engine* Create(fent::PluginHostApi* host) {
  g_host = host;
  // Counts modules made across all rows and variants' loads in this library.
  ++g_creates;
  return new SineModule();
}

#if FENT_TEST_VARIANT == 0
const fent::PluginModuleEntry kModules[] = {
    {"plugsine", "TESTS", Create},
    {"plaits", nullptr, Create},  // a built-in's id: refused
    {nullptr, "TESTS", Create},   // skipped
    {"nocreate", "TESTS", nullptr},  // skipped
    {"plugnocat", nullptr, Create},  // registers under "PLUGIN"
};
// The count of 5 matches the five rows, including those a loader skips or refuses.
fent::PluginDescriptor g_descriptor = {6, "SINE TESTER", "A SINE FOR TESTS", 5, kModules, 0, nullptr};
#else
const fent::PluginModuleEntry kModules[] = {{"plugsine-b", "TESTS", Create}};
fent::PluginDescriptor g_descriptor = {6, nullptr, "SECOND", 1, kModules, 0, nullptr};
#endif

}  // namespace

extern "C" fent::PluginDescriptor* fent_plugin_entry(fent::PluginHostApi* host) {
  // Stored here as well, so fent_test_host answers even before any module is created.
  g_host = host;
#if FENT_TEST_VARIANT == 0
  // Only variant 0 calls the host's log function.
  host->log("hello from sine");
#endif
  return &g_descriptor;
}

extern "C" fent::PluginHostApi* fent_test_host() { return g_host; }
extern "C" int fent_test_creates() { return g_creates; }
