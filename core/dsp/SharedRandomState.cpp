/*
 * Defines the per-thread generator state, so each thread's first draw steps from 33.
 */
#include "core/dsp/SharedRandomState.h"

namespace fent {

thread_local uint32_t SharedRandomState::state_ = 33u;

}  // namespace fent
