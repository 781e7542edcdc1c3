// Test plug-in built for a given interface version (FENT_TEST_ABI): one
// module "ver<abi>" and one extension row "ver<abi>-ext". A version-4 host
// must not read the extension fields, so its extension is never made.
#include <string>

#include "core/module/Engine.h"
#include "core/io/PluginApi.h"
#include "core/io/PluginExtension.h"

// Two-step stringizing expands FENT_TEST_ABI before quoting it. With 4, it yields "4", which makes
// the module "ver4", the extension "ver4-ext" and the name "VERSION 4".
#define FENT_STR2(x) #x
#define FENT_STR(x) FENT_STR2(x)

namespace {

// A silent module with no knobs. It reports the id "quiet" whichever row made it.
class Quiet : public fent::Engine {
 public:
  const char* Name() override { return "QUIET"; }
  const char* Subtitle() override { return ""; }
  const char* Description() override { return ""; }
  fent::EngineIdentity Identity() override { return {0x808080, "quiet"}; }
  const char* Help() override { return nullptr; }
  int ParamCount() override { return 0; }
  const fent::ParamDesc* Params() override { return nullptr; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  // Writes silence to both channels.
  void Render(const float*, float* left, float* right, int frames, float) override {
    for (int i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
  }
  std::string DisplayText(const float*) override { return ""; }
};

// An extension with no outputs and no sections. Start, Process and ParamChanged do nothing, so
// only whether it is made can be observed.
class QuietExtension : public fent::PluginExtension {
 public:
  const char* Name() override { return "QUIET MOD"; }
  const char* Subtitle() override { return ""; }
  const char* Help() override { return nullptr; }
  uint32_t AccentColour() override { return 0xFF808080; }
  // A fixed page style with all five leading fields zero.
  fent::PageStyle PageStyle() override { return fent::PageStyle{{0, 0, 0, 0, 0}, 0, 2}; }
  int32_t OutputCount() override { return 0; }
  const char* OutputName(int32_t) override { return ""; }
  int32_t SectionCount() override { return 0; }
  const char* SectionName(int32_t) override { return ""; }
  int32_t SectionParamCount(int32_t) override { return 0; }
  const fent::ParamDesc* SectionParams(int32_t) override { return nullptr; }
  void Start() override {}
  void Process(const float*, const fent::ModPluginInputs*, float*, int32_t) override {}
  void ParamChanged(int32_t, int32_t, const float*, float) override {}
  void DrawSection(fent::Painter&, const float*, const float*, int32_t, int32_t, float, float,
                   float, float) override {}
  bool DrawIcon(fent::Painter&, uint32_t, float, float, float) override { return false; }
};

fent::Engine* Create(fent::PluginHostApi*) { return new Quiet(); }
// The only factory for the extension row. It builds a new QuietExtension on each call.
fent::PluginExtension* CreateExtension(fent::PluginHostApi*) { return new QuietExtension(); }

const fent::PluginModuleEntry kModules[] = {{"ver" FENT_STR(FENT_TEST_ABI), "VERSIONS", Create}};
const fent::PluginExtensionEntry kExtensions[] = {
    {"ver" FENT_STR(FENT_TEST_ABI) "-ext", CreateExtension}};
// The first field, the interface version, comes from FENT_TEST_ABI, so the host sees the version
// this library was built for. The descriptor names one module row and one extension row.
fent::PluginDescriptor g_descriptor = {FENT_TEST_ABI, "VERSION " FENT_STR(FENT_TEST_ABI), nullptr,
                                       1, kModules, 1, kExtensions};

}  // namespace

// Hands back the same static descriptor on every call and ignores the host pointer.
extern "C" fent::PluginDescriptor* fent_plugin_entry(fent::PluginHostApi*) { return &g_descriptor; }
