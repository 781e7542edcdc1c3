// Stereo ensemble: three delay taps per side, swept by a slow and a fast
// modulation each a third of a turn apart, the right channel kept half a
// line ahead in the same 1024-float line. Amount blends it in (the dry part
// falls to one half), depth scales the sweep.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

class PlaitsBufferAllocator;

class PlaitsEnsemble {
 public:
  static constexpr int kLineSize = 1024;

  void Init(PlaitsBufferAllocator* allocator);
  // Clears the line (it lives in shared memory) and the write position.
  void Reset();
  void set_amount(float amount) { amount_ = amount; }
  void set_depth(float depth) { depth_ = depth; }
  void Process(float* left, float* right, size_t size);

 private:
  int32_t write_position_ = 0;
  float* line_ = nullptr;
  float amount_ = 0.0f;
  float depth_ = 0.0f;
  uint32_t slow_phase_ = 0;
  uint32_t fast_phase_ = 0;
};

}  // namespace fent::plaits
