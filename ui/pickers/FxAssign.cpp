// Putting an effect into one of the three send slots, keeping the knob
// values each effect last had in the slot.
//
// Threads: interface thread. The new effect is created and initialised (it
// allocates its memory) before the engine mutex is taken; the mutex covers
// the slot's project record and the pointer exchange; the old effect is
// deleted after it is released.
#include <algorithm>
#include <mutex>
#include <string>

#include "core/engine/AudioEngine.h"
#include "core/project/SharedValue.h"
#include "core/fx/FxRack.h"
#include "core/fx/FxRegistry.h"
#include "ui/app/App.h"

namespace fent {

namespace {

constexpr int kKeptFxTypes = 16;

int KnobCount(const FxDescriptor& d) { return std::clamp(static_cast<int>(d.param_count), 0, kFxParamSlots); }

}  // namespace

void App::AssignFxEffect(int s, int e) {
  if (!engine || s < 0 || s >= kFxSlotCount) return;
  const auto registry = FxRegistry();
  if (e < 0 || e >= static_cast<int>(registry.size()) || e >= kKeptFxTypes) return;
  if (e == engine->fx_rack.type[s]) return;

  const int cur = FxIndexOfSlot(project->fx, s);
  if (cur >= 0 && cur < kKeptFxTypes) {
    std::vector<float>& kept = kept_fx_values[static_cast<size_t>(s) * kKeptFxTypes + cur];
    const int count = KnobCount(registry[cur]);
    kept.resize(count);
    for (int i = 0; i < count; ++i) kept[i] = SharedLoad(project->fx[s].params[i]);
  }

  FxSlotState slot;
  ResetFxSlot(slot, e);
  const std::vector<float>& kept = kept_fx_values[static_cast<size_t>(s) * kKeptFxTypes + e];
  if (kept.size() == static_cast<size_t>(KnobCount(registry[e]))) {
    std::copy(kept.begin(), kept.end(), slot.params);
  }

  Effect* effect = registry[e].factory ? registry[e].factory() : nullptr;
  if (!effect) {
    ShowMessage("CANNOT START " + std::string(SafeText(registry[e].name)));
    return;
  }
  effect->Init();

  Effect* old_effect = nullptr;
  {
    std::lock_guard<std::mutex> lock(engine->engine_mutex);
    project->fx[s] = slot;
    old_effect = engine->fx_rack.Swap(s, e, effect);
  }
  delete old_effect;

  ShowMessage(std::string("SEND ") + "ABC"[s] + " IS NOW " + SafeText(registry[e].name));
}

}  // namespace fent
