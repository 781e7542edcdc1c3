// PHASE DIST: not built yet; renders silence in its voice slot.
#pragma once

#include "modules/plaits/engines/SilentEngine.h"

namespace fent::plaits {

class PhaseDistortionEngine : public SilentEngine {};

}  // namespace fent::plaits
