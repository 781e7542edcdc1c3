// One period of a sine in 512 steps plus a quarter period and a guard entry,
// so a cosine reads a quarter period ahead and interpolation never reads past
// the end. Phases run 0..1 (cosine: 0..1 as well, read at phase + 0.25).
#pragma once

#include <cstdint>

namespace fent::plaits {

constexpr int kPlaitsSineTableSize = 641;

struct PlaitsSineTableData {
  float v[kPlaitsSineTableSize];
};
// Entry i = sin(2 pi i / 512), computed at compile time.
extern const PlaitsSineTableData kPlaitsSineTable;

inline float PlaitsSine(float phase) {
  const float x = phase * 512.0f;
  const int i = static_cast<int>(x);
  const float a = kPlaitsSineTable.v[i];
  const float b = kPlaitsSineTable.v[i + 1];
  return a + (b - a) * (x - static_cast<float>(i));
}

inline float PlaitsCosine(float phase) { return PlaitsSine(phase + 0.25f); }

// A full turn is 2^32.
inline float PlaitsSine(uint32_t phase) {
  const uint32_t i = phase >> 23;
  const float fraction = static_cast<float>(phase & 0x7FFFFFu) * (1.0f / 8388608.0f);
  const float a = kPlaitsSineTable.v[i];
  const float b = kPlaitsSineTable.v[i + 1];
  return a + (b - a) * fraction;
}

}  // namespace fent::plaits
