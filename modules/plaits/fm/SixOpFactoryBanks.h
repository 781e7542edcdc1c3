// The three factory banks of 32 patches each (6-OP FM I, II and III), made by
// tools/PackFmBanks.cpp from the patch lists in tools/fm_banks/.
#pragma once

#include <cstdint>

#include "modules/plaits/fm/Dx7Patch.h"

namespace fent::plaits {

constexpr int kSixOpFactoryBankCount = 3;
extern const uint8_t kSixOpFactoryBanks[kSixOpFactoryBankCount][kDx7PatchBankSize];

}  // namespace fent::plaits
