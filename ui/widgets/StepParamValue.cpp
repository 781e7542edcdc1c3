/*
 * Steps a parameter's normalised 0..1 value. List parameters move between n evenly spaced option
 * values, and other kinds move by a per-kind step clamped to 0..1. NextOptionValue cycles list
 * options, wrapping past the last.
 */
#include "ui/widgets/StepParamValue.h"

#include <algorithm>
#include <cmath>

namespace fent {

namespace {

// Returns the nearest option index: value 0.4 with n 5 gives floor(1.6+0.5) = 2. A NaN or infinite
// value gives option 0.
int ClampedOption(float value, int n) {
  if (!std::isfinite(value)) return 0;
  const float f = std::floor(value * static_cast<float>(n - 1) + 0.5f);
  return static_cast<int>(std::clamp(f, 0.0f, static_cast<float>(n - 1)));
}

}  // namespace

void StepParamValue(const ParamDesc& desc, float& value, int delta, bool coarse) {
  if (desc.kind == kParamList) {
    const int n = desc.option_count;
    if (n < 2) {
      value = 0.0f;
      return;
    }
    // Coarse steps jump 4 options only in lists of more than 8.
    int i = ClampedOption(value, n) + delta * ((coarse && n > 8) ? 4 : 1);
    i = std::clamp(i, 0, n - 1);
    value = static_cast<float>(i) / static_cast<float>(n - 1);
    return;
  }
  float step;
  switch (desc.kind) {
    case kParamSemitones: step = coarse ? 0.25f : 1.0f / 48.0f; break;
    case kParamCents: step = coarse ? 0.1f : 0.01f; break;
    case kParamSigned4: step = 0.125f; break;
    case kParamTime5s: step = coarse ? 0.02f : 0.002f; break;
    case kParamPercentFine: step = coarse ? 0.01f : 0.001f; break;
    default: step = coarse ? 0.05f : 0.01f; break;
  }
  float v = std::isfinite(value) ? value : 0.0f;
  v = std::clamp(v + step * static_cast<float>(delta), 0.0f, 1.0f);
  // Snaps to the 1/48 grid; a coarse step of 0.25 is 12/48, so it stays on the grid.
  if (desc.kind == kParamSemitones) v = std::floor(v * 48.0f + 0.5f) / 48.0f;
  value = v;
}

float NextOptionValue(float value, int n) {
  if (n < 2) return 0.0f;
  const int i = ClampedOption(value, n);
  // Past the last option wraps to the first: with n 4, value 1.0 gives index 3, then (3+1)%4 = 0,
  // so the result is 0.0.
  return static_cast<float>((i + 1) % n) / static_cast<float>(n - 1);
}

}  // namespace fent
