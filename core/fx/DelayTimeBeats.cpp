#include "core/fx/DelayTimeBeats.h"

#include <cmath>

namespace fent {
namespace {

const float kBeats[kDelayTimeCount] = {0.125f,        1.0f / 6.0f, 0.25f, 1.0f / 3.0f, 0.375f,
                                       0.5f,          2.0f / 3.0f, 0.75f, 1.0f,        4.0f / 3.0f,
                                       1.5f,          2.0f,        3.0f,  4.0f};

}  // namespace

float DelayTimeBeats(float x) {
  if (!std::isfinite(x)) return kBeats[0];
  const float v = std::floor(std::fma(13.0f, x, 0.5f));
  // Compared as floats first: no conversion of a value out of int range.
  if (!(v >= 0.0f)) return kBeats[0];
  if (v >= static_cast<float>(kDelayTimeCount - 1)) return kBeats[kDelayTimeCount - 1];
  return kBeats[static_cast<int>(v)];
}

}  // namespace fent
