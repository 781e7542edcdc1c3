// Putting a module on a voice: the multi-voice rules, the knob values each
// module last had on the voice, the common knobs, routes and locks carried
// over by knob name, and the swap of the running module.
//
// Threads: interface thread. The new module is created and initialised
// before the engine mutex is taken; the mutex covers only the project
// rewrite and the pointer exchange (CommitModuleSwap); the old module is
// deleted after it is released.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/registry/EngineRegistry.h"
#include "core/project/SharedValue.h"
#include "core/project/VoiceParamsReset.h"
#include "core/fx/FxRegistry.h"
#include "ui/app/App.h"
#include "ui/pickers/ModuleSwap.h"

namespace fent {

namespace {

constexpr int kSubValueCount = kSubtrackSlots * kSubtrackParamSlots;

std::string VoiceLabel(int v) { return "V" + std::to_string(v + 1); }

// The knob values a module last had on a voice (empty until it left it).
std::vector<float>& KeptValues(App& app, int voice, int registry_index) {
  return app.kept_voice_values[static_cast<size_t>(voice) * kMaxRegistryEntries + registry_index];
}

}  // namespace

bool App::VoiceIsSampler(int voice) {
  Engine* module = VoiceModule(voice);
  return module != nullptr && module->IsSampler();
}

void App::AssignVoiceEngine(int v, int b) {
  if (!engine || v < 0 || v >= kVoiceCount) return;
  const int registry_size = static_cast<int>(List().size());
  if (b < 0 || b >= registry_size || b >= kMaxRegistryEntries) return;
  if (b == engine->voices[v].registry_index) return;

  const int owner = engine->owner[v];
  if (owner >= 0) {
    ShowMessage(VoiceLabel(v) + " IS PART OF " + VoiceLabel(owner));
    return;
  }
  Engine* prototype = EnginePrototype(b);
  if (!prototype) return;
  const int span = prototype->VoiceSpan();
  const int n = std::max(span, 1);
  if (v + n > kVoiceCount) {
    // A module wider than the whole rack fits nowhere: name the rack's size
    // rather than a voice range that does not exist.
    const std::string where = n > kVoiceCount ? "THE RACK HAS " + std::to_string(kVoiceCount)
                                              : "USE V1-V" + std::to_string(kVoiceCount + 1 - n);
    ShowMessage(std::string(SafeText(prototype->Name())) + " NEEDS " + std::to_string(n) +
                " TRACKS: " + where);
    return;
  }
  if (span >= 2) {
    for (int j = v + 1; j < v + n; ++j) {
      Engine* follower = VoiceModule(j);
      if (follower && follower->VoiceSpan() >= 2) {
        ShowMessage(VoiceLabel(j) + " HOLDS " + SafeText(follower->Name()) + ": SWAP IT FIRST");
        return;
      }
    }
  }

  // The module is made first: a factory that makes nothing leaves
  // everything as it was.
  Engine* module = List()[b].factory ? List()[b].factory() : nullptr;
  if (!module) {
    ShowMessage("CANNOT START " + std::string(SafeText(prototype->Name())));
    return;
  }
  module->Init();

  // Knob counts are the registry's, held to the 18 a voice has room for, so
  // no write below passes the 25 knob and lock slots.
  const int old_index = VoiceModuleIndex(*project, v);
  const int h = old_index >= 0 ? EngineModuleParamCount(old_index) : 0;
  const int m = EngineModuleParamCount(b);
  VoiceParams& params = project->voice[v];

  if (old_index >= 0 && old_index < kMaxRegistryEntries) {
    std::vector<float>& old_kept = KeptValues(*this, v, old_index);
    old_kept.resize(static_cast<size_t>(h) + kSubValueCount);
    for (int i = 0; i < h; ++i) old_kept[i] = SharedLoad(params.values[i]);
    for (int i = 0; i < kSubValueCount; ++i) {
      old_kept[h + i] =
          SharedLoad(params.sub_values[i / kSubtrackParamSlots][i % kSubtrackParamSlots]);
    }
  }

  PreparedModuleSwap swap;
  swap.voice = v;
  swap.registry_index = b;
  swap.module = module;
  VoiceParams defaults;
  ResetVoiceParams(b, defaults);
  std::fill(std::begin(swap.values), std::end(swap.values), 0.0f);
  std::copy(defaults.values, defaults.values + m, swap.values);
  std::memcpy(swap.sub_values, defaults.sub_values, sizeof swap.sub_values);
  const std::vector<float>& new_kept = KeptValues(*this, v, b);
  if (new_kept.size() == static_cast<size_t>(m) + kSubValueCount) {
    std::copy(new_kept.begin(), new_kept.begin() + m, swap.values);
    for (int i = 0; i < kSubValueCount; ++i) {
      swap.sub_values[i / kSubtrackParamSlots][i % kSubtrackParamSlots] = new_kept[m + i];
    }
  }
  for (int k = 0; k < kCommonVoiceParamCount; ++k) {
    swap.values[m + k] = SharedLoad(params.values[h + k]);
  }
  Engine* old_prototype = EnginePrototype(old_index);
  swap.map = MakeKnobSlotMap(old_prototype ? old_prototype->Params() : nullptr, h,
                             prototype->Params(), m);
  CopyText(swap.id, List()[b].id);

  Engine* old_module = nullptr;
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    old_module = CommitModuleSwap(*project, *engine, swap);
  }
  delete old_module;

  lane[v] = 0;
  if (v == selected_voice && ModuleSubtrackCount(module) < 1) kit_lanes_open = false;
  if (module->IsSampler()) {
    const char* name = project->track_sample[v];
    // A file that cannot be read leaves the voice silent but keeps its name,
    // as a project reload does.
    if (!LoadSample(v, std::string(name, strnlen(name, sizeof project->track_sample[v])))) {
      InstallSample(v, nullptr);
    }
  }

  std::string text = VoiceLabel(v) + " IS NOW " + SafeText(module->Name());
  if (span > 1) text += " (+" + VoiceLabel(v + 1) + "-" + VoiceLabel(v + n - 1) + ")";
  ShowMessage(text);
}

void App::FuzzSwap(uint32_t r) {
  if (r & 0x100u) {
    const uint32_t size = static_cast<uint32_t>(List().size());
    if (size == 0) return;
    const int b = static_cast<int>((r >> 16) % size);
    if (List()[b].missing) return;
    AssignVoiceEngine(static_cast<int>((r >> 10) % kVoiceCount), b);
  } else {
    AssignFxEffect(static_cast<int>((r >> 10) % kFxSlotCount),
                   static_cast<int>((r >> 16) % static_cast<uint32_t>(FxRegistry().size())));
  }
}

}  // namespace fent
