// Test plug-in with extension objects. Its modulation extension sends the
// first knob of its first section to output 0 and the block tempo / 1000 to
// output 1 at every control step. Variant 0 has the modulation extension and
// rows a loader must skip; variant 1 has two more extensions, which arrive
// after the host's four places are taken.
#include <cstdint>

#include "core/io/PluginApi.h"
#include "core/io/PluginExtension.h"

#ifndef FENT_TEST_VARIANT
#define FENT_TEST_VARIANT 0
#endif

namespace {

int g_started = 0;
int g_destroyed = 0;

const fent::ParamDesc kParams[2] = {
    {"DEPTH", "DEP", fent::kParamPercent, 0.25f, 0, nullptr},
    {"RATE", "RAT", fent::kParamPercent, 0.5f, 0, nullptr},
};

class TestModulation : public fent::PluginExtension {
 public:
  ~TestModulation() override { ++g_destroyed; }
  const char* Name() override { return "TEST MOD"; }
  const char* Subtitle() override { return "OUTPUTS FOR TESTS"; }
  const char* Help() override { return "DEPTH|TO OUTPUT 1"; }
  uint32_t AccentColour() override { return 0xFF20C080; }
  fent::PageStyle PageStyle() override { return fent::PageStyle{{0, 0, 0, 0, 0}, 0, 2}; }
  int32_t OutputCount() override { return 2; }
  const char* OutputName(int32_t output) override { return output == 0 ? "DEPTH" : "TEMPO"; }
  int32_t SectionCount() override { return 1; }
  const char* SectionName(int32_t) override { return "MAIN"; }
  int32_t SectionParamCount(int32_t) override { return 2; }
  const fent::ParamDesc* SectionParams(int32_t) override { return kParams; }
  void Start() override { ++g_started; }
  void Process(const float* values, const fent::ModPluginInputs* inputs, float* outputs,
               int32_t steps) override {
    for (int32_t k = 0; k < steps; ++k) {
      outputs[k * 8 + 0] = values[0];
      outputs[k * 8 + 1] = inputs->bpm / 1000.0f;
    }
  }
  void ParamChanged(int32_t, int32_t, const float*, float) override {}
  void DrawSection(fent::Painter&, const float*, const float*, int32_t, int32_t, float, float,
                   float, float) override {}
  bool DrawIcon(fent::Painter&, uint32_t, float, float, float) override { return false; }
};

fent::PluginExtension* Create(fent::PluginHostApi*) { return new TestModulation(); }
[[maybe_unused]] fent::PluginExtension* CreateNothing(fent::PluginHostApi*) { return nullptr; }

#if FENT_TEST_VARIANT == 0
const fent::PluginExtensionEntry kExtensions[] = {
    {"testmod", Create},
    {"nullcreate", nullptr},   // skipped
    {nullptr, Create},         // skipped (never made)
    {"nullobj", CreateNothing},  // made nothing: skipped
    {"ext-two", Create},
};
fent::PluginDescriptor g_descriptor = {6, "MOD TESTER", "EXTENSIONS", 0, nullptr, 5, kExtensions};
#else
const fent::PluginExtensionEntry kExtensions[] = {{"ext-five", Create}, {"ext-six", Create}};
fent::PluginDescriptor g_descriptor = {6, "MORE MODS", "LATE", 0, nullptr, 2, kExtensions};
#endif

}  // namespace

extern "C" fent::PluginDescriptor* fent_plugin_entry(fent::PluginHostApi*) { return &g_descriptor; }

extern "C" int fent_test_started() { return g_started; }
extern "C" int fent_test_destroyed() { return g_destroyed; }
