// The 18 knobs of the random modulation page (marbles), in the order the
// project's `marbles` array holds their values.
#pragma once

#include "core/module/ParamDesc.h"

namespace fent {

constexpr int kMarblesParamTableSize = 18;

// Address of the 18-row table.
const ParamDesc* MarblesParams();

}  // namespace fent
