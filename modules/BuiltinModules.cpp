// The one place that chooses the built-in modules and their registry order.
// A module not built yet makes a MissingEngine carrying its id (silent, "NOT
// INSTALLED"); when it lands, include its header and name its factory here.
#include "core/registry/BuiltinModules.h"

#include "core/module/MissingEngine.h"
#include "modules/braids/BraidsEngine.h"
#include "modules/elements/ElementsEngine.h"
#include "modules/peaks/PeaksEngine.h"
#include "modules/plaits/PlaitsEngine.h"
#include "modules/rings/RingsEngine.h"
#include "modules/sampler/SamplerEngine.h"
#include "modules/stages/StagesEngine.h"
#include "modules/tides/TidesEngine.h"
#include "modules/warps/WarpsEngine.h"

namespace fent {

const BuiltinModule kBuiltinModules[kBuiltinModuleCount] = {
    {"plaits", "OSCILLATOR", CreatePlaitsEngine},
    {"braids", "OSCILLATOR", CreateBraidsEngine},
    {"rings", "RESONATOR", CreateRingsEngine},
    {"elements", "RESONATOR", CreateElementsEngine},
    {"tides", "FUNCTION", CreateTidesEngine},
    {"warps", "META MOD", CreateWarpsEngine},
    {"peaks", "DRUMS", CreatePeaksEngine},
    {"stages", "ADDITIVE", CreateStagesEngine},
    {"sampler", "SAMPLER", []() -> Engine* { return new SamplerEngine(); }},
};

}  // namespace fent
