// The sine table read at the fractional part of any finite phase.
#pragma once

#include <cmath>

#include "modules/plaits/dsp/PlaitsSineTable.h"

namespace fent::plaits {

inline float PlaitsSineWrapped(float phase) { return PlaitsSine(phase - std::floor(phase)); }

}  // namespace fent::plaits
