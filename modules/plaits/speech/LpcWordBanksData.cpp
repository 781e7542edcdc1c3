// Made by tools/MakeWordBanks.cpp; run it again rather than editing here.
#include "modules/plaits/speech/LpcWordBanks.h"

namespace fent::plaits {

const LpcWordBankData kLpcWordBanks[kLpcWordBankCount] = {
    {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0}, {nullptr, 0},
};

}  // namespace fent::plaits
