/*
 * Fills a voice's knob block with its module's defaults and tells which descriptor knob i uses.
 * The Module*Count helpers clamp what a module reports to the block's slot counts, and return 0
 * for null modules or tables. ResetVoiceParams and VoiceParamDesc loop only up to those counts, so
 * they stay inside values, sub_values and the module's tables.
 */
#include "core/project/VoiceParamsReset.h"

#include <cstring>

#include "core/registry/EngineRegistry.h"

namespace fent {

LfoRoute DefaultRoute(int r) {
  LfoRoute route{};
  route.source = 0;
  route.sync = 0;
  route.retrigger = 0;
  route.dest = kRouteDestNone;
  route.rate = 0.35f;
  route.depth = 0.0f;
  route.phase = 0.0f;
  // Route 0 keeps the base shape. Route 1 is faster, route 2 changes the source, and route 3 is
  // tempo-synced. Every route starts at depth 0.
  switch (r) {
    case 1:
      route.rate = 0.55f;
      break;
    case 2:
      route.source = 6;  // smooth random
      break;
    case 3:
      route.sync = 1;
      route.rate = 0.5f;  // a quarter note
      break;
    default:
      break;
  }
  return route;
}

int ModuleParamCount(Engine* module) {
  if (module == nullptr) return 0;
  const int count = module->ParamCount();
  if (count <= 0 || module->Params() == nullptr) return 0;
  return count > kMaxModuleParams ? kMaxModuleParams : count;
}

int ModuleSubtrackCount(Engine* module) {
  if (module == nullptr) return 0;
  const int count = module->SubtrackCount();
  if (count <= 0) return 0;
  return count > kSubtrackSlots ? kSubtrackSlots : count;
}

int ModuleSubtrackParamCount(Engine* module, int sub) {
  if (module == nullptr || sub < 0 || sub >= ModuleSubtrackCount(module)) return 0;
  const int count = module->SubtrackParamCount(sub);
  if (count <= 0 || module->SubtrackParams(sub) == nullptr) return 0;
  return count > kSubtrackParamSlots ? kSubtrackParamSlots : count;
}

void ResetVoiceParams(int registry_index, VoiceParams& block) {
  Engine* module = EnginePrototype(registry_index);
  // Zeroing first leaves every slot beyond the module's and common knobs at 0.
  std::memset(block.values, 0, sizeof block.values);
  std::memset(block.sub_values, 0, sizeof block.sub_values);

  const int own = ModuleParamCount(module);
  for (int i = 0; i < own; ++i) block.values[i] = module->Params()[i].default_value;
  const ParamDesc* common = CommonVoiceParams();
  // The common knobs start right after the module's own knobs. With a null module, own is 0 and
  // they fill slots 0 to 6.
  for (int k = 0; k < kCommonVoiceParamCount; ++k) block.values[own + k] = common[k].default_value;
  // This overrides the common table's default for AMP ENVELOPE, since the value depends on the
  // module.
  block.values[own + kCommonAmpEnvelope] =
      (module != nullptr && module->UsesAmpEnvelope()) ? 1.0f : 0.0f;

  const int subs = ModuleSubtrackCount(module);
  for (int s = 0; s < subs; ++s) {
    const int count = ModuleSubtrackParamCount(module, s);
    // The table is only read when the count is positive, and the count is 0 whenever the table is
    // null.
    const ParamDesc* table = module->SubtrackParams(s);
    for (int k = 0; k < count; ++k) block.sub_values[s][k] = table[k].default_value;
  }

  for (int r = 0; r < kRouteCount; ++r) block.lfo[r] = DefaultRoute(r);
}

const ParamDesc& VoiceParamDesc(Engine* module, int i) {
  const int own = ModuleParamCount(module);
  const int total = own + kCommonVoiceParamCount;
  if (i < 0) i = 0;
  // For example, 10 own knobs give a total of 17, so i = 20 is held to 16, which is common knob 6.
  // With a null module own is 0, so the module is never dereferenced.
  if (i >= total) i = total - 1;
  if (i < own) return module->Params()[i];
  return CommonVoiceParams()[i - own];
}

}  // namespace fent
