#include "core/fx/clouds/CloudsDiffuser.h"

#include <cstring>

namespace fent {
namespace {

struct Section {
  int32_t base;
  int32_t length;
};

constexpr Section kLeft[4] = {{0, 126}, {127, 180}, {308, 269}, {578, 444}};
constexpr Section kRight[4] = {{1023, 151}, {1175, 205}, {1381, 245}, {1627, 405}};
constexpr float kCoefficient = 0.625f;
constexpr int32_t kMask = CloudsDiffuser::kRingSize - 1;

inline float Diffuse(float* memory, int32_t ptr, const Section* sections, float x) {
  float acc = x;
  for (int s = 0; s < 4; ++s) {
    const float t = memory[(ptr + sections[s].base + sections[s].length - 1) & kMask];
    acc += kCoefficient * t;
    memory[(ptr + sections[s].base) & kMask] = acc;
    acc = t - kCoefficient * acc;
  }
  return acc;
}

}  // namespace

void CloudsDiffuser::Init(float* memory) {
  memory_ = memory;
  write_ptr_ = 0;
  std::memset(memory, 0, sizeof(float) * kRingSize);
}

void CloudsDiffuser::Process(FloatFrame* in_out, size_t size) {
  int32_t ptr = write_ptr_;
  const float a = amount;
  for (size_t i = 0; i < size; ++i) {
    ptr = (ptr - 1) & kMask;
    FloatFrame& f = in_out[i];
    const float l = Diffuse(memory_, ptr, kLeft, f.l);
    const float r = Diffuse(memory_, ptr, kRight, f.r);
    f.l += a * (l - f.l);
    f.r += a * (r - f.r);
  }
  write_ptr_ = ptr;
}

}  // namespace fent
