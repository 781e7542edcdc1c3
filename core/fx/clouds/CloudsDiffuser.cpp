#include "core/fx/clouds/CloudsDiffuser.h"

#include <cstring>

#include "core/dsp/Float4.h"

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

// Four frames side by side: frame j of a group runs at pointer top - j, so a
// section's tail and head are each a run of four neighbouring floats, frame
// 0 at the top. Each lane does the scalar frame's arithmetic exactly.
inline Float4 LoadFrames4(const float* memory, int32_t top) {
  Float4 v;
  std::memcpy(&v, memory + top - 3, sizeof v);
  return __builtin_shuffle(v, Int4{3, 2, 1, 0});
}

inline void StoreFrames4(float* memory, int32_t top, Float4 v) {
  v = __builtin_shuffle(v, Int4{3, 2, 1, 0});
  std::memcpy(memory + top - 3, &v, sizeof v);
}

inline Float4 Diffuse4(float* memory, int32_t top, const Section* sections, Float4 x) {
  Float4 acc = x;
  for (int s = 0; s < 4; ++s) {
    const Float4 t = LoadFrames4(memory, (top + sections[s].base + sections[s].length - 1) & kMask);
    acc += kCoefficient * t;
    StoreFrames4(memory, (top + sections[s].base) & kMask, acc);
    acc = t - kCoefficient * acc;
  }
  return acc;
}

// True when no section's head or tail run of frames positions, from top
// down, wraps round the ring end.
bool Contiguous(int32_t top, int frames) {
  const Section* const chains[2] = {kLeft, kRight};
  for (const Section* chain : chains) {
    for (int s = 0; s < 4; ++s) {
      if (((top + chain[s].base) & kMask) < frames - 1) return false;
      if (((top + chain[s].base + chain[s].length - 1) & kMask) < frames - 1) return false;
    }
  }
  return true;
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
  // Four frames at a time: every section is far longer than four frames, and
  // where a section's tail is read two frames before the next section's head
  // overwrites it, all tails of a section are read before its successor's
  // heads are written (the left chain entirely before the right one).
  const bool whole_call_contiguous =
      size <= static_cast<size_t>(kMask) && Contiguous((ptr - 1) & kMask, static_cast<int>(size));
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    const int32_t top = (ptr - 1) & kMask;
    if (!whole_call_contiguous && !Contiguous(top, 4)) break;
    FloatFrame* f = in_out + i;
    const Float4 x_l = {f[0].l, f[1].l, f[2].l, f[3].l};
    const Float4 x_r = {f[0].r, f[1].r, f[2].r, f[3].r};
    const Float4 l = Diffuse4(memory_, top, kLeft, x_l);
    const Float4 r = Diffuse4(memory_, top, kRight, x_r);
    const Float4 out_l = x_l + a * (l - x_l);
    const Float4 out_r = x_r + a * (r - x_r);
    for (int j = 0; j < 4; ++j) f[j] = FloatFrame{out_l[j], out_r[j]};
    ptr = (ptr - 4) & kMask;
  }
  for (; i < size; ++i) {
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
