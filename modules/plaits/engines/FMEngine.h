// 2-OP FM: not built yet; renders silence in its voice slot.
#pragma once

#include "modules/plaits/engines/SilentEngine.h"

namespace fent::plaits {

class FMEngine : public SilentEngine {};

}  // namespace fent::plaits
