// A plug-in built as someone outside the project builds one: only the
// installed plug-in headers on the include path, no project source compiled
// in, linked with every symbol resolved inside the object. It spans two
// voices with one extra output it leaves to the base class (silence).
#include <cmath>
#include <string>

#include "core/io/PluginApi.h"
#include "core/module/Engine.h"

namespace {

const fent::ParamDesc kParams[1] = {{"LEVEL", "LVL", fent::kParamPercent, 0.5f, 0, nullptr}};

class Outsider : public fent::Engine {
 public:
  const char* Name() override { return "OUTSIDER"; }
  const char* Subtitle() override { return "PLUG-IN"; }
  const char* Description() override { return "BUILT ELSEWHERE"; }
  fent::EngineIdentity Identity() override { return {0x30C080, "outsider"}; }
  const char* Help() override { return "LEVEL|HOW LOUD"; }
  int ParamCount() override { return 1; }
  const fent::ParamDesc* Params() override { return kParams; }
  void Init() override { phase_ = 0.0f; }
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  void Render(const float* params, float* left, float* right, int frames, float) override {
    for (int i = 0; i < frames; ++i) {
      left[i] = right[i] = params[0] * std::sin(6.2831853f * phase_);
      phase_ += 440.0f / 48000.0f;
      if (phase_ >= 1.0f) phase_ -= 1.0f;
    }
  }
  int VoiceSpan() override { return 2; }
  int ExtraOutputCount() override { return 1; }
  const char* ExtraOutputName(int) override { return "QUIET"; }
  std::string DisplayText(const float*) override { return "OUT"; }

 private:
  float phase_ = 0.0f;
};

fent::Engine* Create(fent::PluginHostApi*) { return new Outsider(); }

const fent::PluginModuleEntry kModules[] = {{"outsider", "OUTSIDE", Create}};
fent::PluginDescriptor g_descriptor = {6, "OUTSIDER", "built from the installed headers", 1,
                                       kModules, 0, nullptr};

}  // namespace

extern "C" fent::PluginDescriptor* fent_plugin_entry(fent::PluginHostApi*) { return &g_descriptor; }
