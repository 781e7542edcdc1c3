// The built-in sound modules, declared here and defined at the modules' level
// (modules/BuiltinModules.cpp), so the rack core lists them by registry index
// without including any module. Every program and test that links the core
// links that list too.
#pragma once

#include "core/module/Engine.h"

namespace fent {

constexpr int kBuiltinModuleCount = 9;

struct BuiltinModule {
  const char* id;
  const char* category;  // group label of the module picker
  Engine* (*factory)();  // makes one new, uninitialised module
};

// In registry order: index i of the registry is kBuiltinModules[i].
extern const BuiltinModule kBuiltinModules[kBuiltinModuleCount];

}  // namespace fent
