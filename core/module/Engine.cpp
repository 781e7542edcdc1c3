/*
 * Gives the default extra output: both buffers are zeroed, and a frame count of zero or less
 * changes nothing.
 */
#include "core/module/Engine.h"

#include <cstring>

namespace fent {

void Engine::RenderExtraOutput(int, float* left, float* right, int frames) {
  if (frames <= 0) return;
  std::memset(left, 0, sizeof(float) * static_cast<size_t>(frames));
  std::memset(right, 0, sizeof(float) * static_cast<size_t>(frames));
}

}  // namespace fent
