// One effect type of the registry: static, read-only data.
#pragma once

#include <cstdint>

#include "core/module/ParamDesc.h"
#include "core/fx/Effect.h"

namespace fent {

struct FxDescriptor {
  const char* id;        // lower-case key stored in projects (at most 15 characters)
  const char* name;      // upper-case name shown on the effects page and pickers
  const char* subtitle;  // upper-case one-line description
  const ParamDesc* params;
  int32_t param_count;   // at most 12
  Effect* (*factory)();  // a new, uninitialised effect (null if memory ran out)
  const char* help;      // rows "LABEL|TEXT" joined by line feeds
};

}  // namespace fent
