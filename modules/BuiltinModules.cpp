// The one place that chooses the built-in modules and their registry order.
// A module not built yet makes a MissingEngine carrying its id (silent, "NOT
// INSTALLED"); when it lands, include its header and name its factory here.
#include "core/registry/BuiltinModules.h"

#include "core/module/MissingEngine.h"
#include "modules/plaits/PlaitsEngine.h"
#include "modules/sampler/SamplerEngine.h"
#include "modules/warps/WarpsEngine.h"

namespace fent {

const BuiltinModule kBuiltinModules[kBuiltinModuleCount] = {
    {"plaits", "OSCILLATOR", CreatePlaitsEngine},
    {"braids", "OSCILLATOR", []() -> Engine* { return new MissingEngine("braids"); }},
    {"rings", "RESONATOR", []() -> Engine* { return new MissingEngine("rings"); }},
    {"elements", "RESONATOR", []() -> Engine* { return new MissingEngine("elements"); }},
    {"tides", "FUNCTION", []() -> Engine* { return new MissingEngine("tides"); }},
    {"warps", "META MOD", CreateWarpsEngine},
    {"peaks", "DRUMS", []() -> Engine* { return new MissingEngine("peaks"); }},
    {"stages", "ADDITIVE", []() -> Engine* { return new MissingEngine("stages"); }},
    {"sampler", "SAMPLER", []() -> Engine* { return new SamplerEngine(); }},
};

}  // namespace fent
