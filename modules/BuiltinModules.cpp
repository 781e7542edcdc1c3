// The one place that chooses the built-in modules and their registry order.
// A module not built yet makes a MissingEngine carrying its id (silent, "NOT
// INSTALLED"); when it lands, include its header and name its factory here.
#include "core/registry/BuiltinModules.h"

#include "core/module/MissingEngine.h"
#include "modules/elements/ElementsEngine.h"
#include "modules/plaits/PlaitsEngine.h"
#include "modules/rings/RingsEngine.h"
#include "modules/sampler/SamplerEngine.h"

namespace fent {

const BuiltinModule kBuiltinModules[kBuiltinModuleCount] = {
    {"plaits", "OSCILLATOR", CreatePlaitsEngine},
    {"braids", "OSCILLATOR", []() -> Engine* { return new MissingEngine("braids"); }},
    {"rings", "RESONATOR", CreateRingsEngine},
    {"elements", "RESONATOR", CreateElementsEngine},
    {"tides", "FUNCTION", []() -> Engine* { return new MissingEngine("tides"); }},
    {"warps", "META MOD", []() -> Engine* { return new MissingEngine("warps"); }},
    {"peaks", "DRUMS", []() -> Engine* { return new MissingEngine("peaks"); }},
    {"stages", "ADDITIVE", []() -> Engine* { return new MissingEngine("stages"); }},
    {"sampler", "SAMPLER", []() -> Engine* { return new SamplerEngine(); }},
};

}  // namespace fent
