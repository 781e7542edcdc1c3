// The five built-in word banks of the speech model, coded in the LPC bit
// stream; made by tools/MakeWordBanks.cpp from the word lists in
// tools/word_banks/.
#pragma once

#include "modules/plaits/speech/LpcWordBank.h"

namespace fent::plaits {

constexpr int kLpcWordBankCount = 5;
extern const LpcWordBankData kLpcWordBanks[kLpcWordBankCount];

}  // namespace fent::plaits
