// Factories of the five effect types: each returns a new, uninitialised
// effect (Init takes its memory), or null when memory ran out.
#pragma once

#include "core/fx/Effect.h"

namespace fent {

Effect* CreateCloudsFx();
Effect* CreateDelayFx();
Effect* CreateReverbFx();
Effect* CreateEnsembleFx();
Effect* CreateShiftFx();

}  // namespace fent
