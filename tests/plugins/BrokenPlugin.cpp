// Test plug-ins that are broken in one way each (FENT_TEST_BROKEN):
//   1 no entry symbol          2 the entry refuses (null)
//   3 a module id too long     4 a module with 19 knobs
//   5 a module whose create makes nothing
//   6 needs a symbol no library provides
//   7 loads cleanly with no rows, no name and no text
// Cases 3 to 5 also carry a good module "ok<case>" before the broken row.
#include <string>

#include "core/module/Engine.h"
#include "core/io/PluginApi.h"

// Two-step stringizing: FENT_STR expands its argument before quoting it, so
// FENT_STR(FENT_TEST_BROKEN) gives "3" in case 3 and not the text "FENT_TEST_BROKEN".
#define FENT_STR2(x) #x
#define FENT_STR(x) FENT_STR2(x)

namespace {

// One percent knob with default 0.5. Every module points Params at the same table, so ParamCount
// alone decides how many entries a host reads.
const fent::ParamDesc kKnob = {"KNOB", "KNB", fent::kParamPercent, 0.5f, 0, nullptr};
const fent::ParamDesc kNineteen[19] = {kKnob, kKnob, kKnob, kKnob, kKnob, kKnob, kKnob,
                                       kKnob, kKnob, kKnob, kKnob, kKnob, kKnob, kKnob,
                                       kKnob, kKnob, kKnob, kKnob, kKnob};

// One class serves both the good module and the nineteen-knob module. Only knobs_ differs between
// them, and both report the id "broken".
class Module : public fent::Engine {
 public:
  explicit Module(int knobs) : knobs_(knobs) {}
  const char* Name() override { return "BROKEN"; }
  const char* Subtitle() override { return ""; }
  const char* Description() override { return ""; }
  fent::EngineIdentity Identity() override { return {0x808080, "broken"}; }
  const char* Help() override { return nullptr; }
  // Returns the count given to the constructor: 1 from CreateGood and 19 from CreateNineteen.
  int ParamCount() override { return knobs_; }
  const fent::ParamDesc* Params() override { return kNineteen; }
  void Init() override {}
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float*, float* left, float* right, int frames, float) override {
    // Writes silence to both channels.
    for (int i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
  }
  std::string DisplayText(const float*) override { return ""; }

 private:
  int knobs_;
};

// Marked maybe_unused because some cases leave these factories, or the table that names them, out
// of the descriptor.
[[maybe_unused]] fent::Engine* CreateGood(fent::PluginHostApi*) { return new Module(1); }
[[maybe_unused]] fent::Engine* CreateNineteen(fent::PluginHostApi*) { return new Module(19); }
[[maybe_unused]] fent::Engine* CreateNothing(fent::PluginHostApi*) { return nullptr; }

// Adjacent literals join, so in case 4 this is "ok" "4", which becomes "ok4".
#define OK_ID "ok" FENT_STR(FENT_TEST_BROKEN)

#if FENT_TEST_BROKEN == 3
// The second id is 19 characters long and sits behind a good row, so the good row has already been
// read when the long id is met.
const fent::PluginModuleEntry kModules[] = {{OK_ID, nullptr, CreateGood},
                                            {"averyveryverylongid", nullptr, CreateGood}};
#elif FENT_TEST_BROKEN == 4
const fent::PluginModuleEntry kModules[] = {{OK_ID, nullptr, CreateGood},
                                            {"knobs19", nullptr, CreateNineteen}};
#elif FENT_TEST_BROKEN == 5
const fent::PluginModuleEntry kModules[] = {{OK_ID, nullptr, CreateGood},
                                            {"nullmod", nullptr, CreateNothing}};
#else
// Every case other than 3, 4 and 5 carries only the good row.
const fent::PluginModuleEntry kModules[] = {{OK_ID, nullptr, CreateGood}};
#endif

#if FENT_TEST_BROKEN == 7
// Fields in order: interface version 6, name, text, module count, module rows, extension count and
// extension rows. Here the name, text and rows are null and both counts are zero.
[[maybe_unused]] fent::PluginDescriptor g_descriptor = {6, nullptr, nullptr, 0, nullptr, 0, nullptr};
#else
// The module count is taken from the array size, so it is 2 in cases 3 to 5 and 1 otherwise.
[[maybe_unused]] fent::PluginDescriptor g_descriptor = {6, "BROKEN", nullptr,
                                       static_cast<int32_t>(sizeof(kModules) / sizeof(kModules[0])),
                                       kModules, 0, nullptr};
#endif

}  // namespace

#if FENT_TEST_BROKEN == 6
// Declared only in case 6, so no other case refers to it.
extern "C" int fent_test_symbol_nobody_has(void);
#endif

#if FENT_TEST_BROKEN == 1
// Exported under a name other than fent_plugin_entry, so a lookup of the usual entry name finds
// nothing.
extern "C" fent::PluginDescriptor* fent_plugin_entry_misspelt(fent::PluginHostApi*) {
  return &g_descriptor;
}
#else
extern "C" fent::PluginDescriptor* fent_plugin_entry(fent::PluginHostApi*) {
#if FENT_TEST_BROKEN == 2
  return nullptr;
#elif FENT_TEST_BROKEN == 6
  // The call makes the library depend on the symbol. The descriptor is returned only if the call
  // yields nonzero.
  return fent_test_symbol_nobody_has() != 0 ? &g_descriptor : nullptr;
#else
  return &g_descriptor;
#endif
}
#endif
