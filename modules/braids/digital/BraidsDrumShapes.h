// Control curves of the drum shapes that tests check on their own.
#pragma once

#include <cstdint>

namespace fent {

// Resonance of the kick's filter for a TIMBRE value (0..32767): from 16257
// (short, dull thump) at 0 to 32640 (long ring) at 32767. The cube of
// 65535 - 2 timbre does not fit 32-bit arithmetic, so it is computed wider.
int32_t BraidsKickResonance(int32_t timbre);

}  // namespace fent
