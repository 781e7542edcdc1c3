// A two-voice stereo chorus on a 2048-sample 16-bit line: the mid signal is
// written once and read at four taps swept by two slow sines, two taps for
// each side.
#pragma once

#include <cstdint>

namespace fent::rings {

class RingsChorus {
 public:
  static constexpr int kSize = 2048;

  void Init(int16_t* memory);
  void Process(float* left, float* right, int size);

  float amount = 0.0f;
  float depth = 0.0f;

 private:
  int16_t* memory_ = nullptr;
  int32_t write_ = 0;
  float phase1_ = 0.0f;
  float phase2_ = 0.0f;
};

}  // namespace fent::rings
