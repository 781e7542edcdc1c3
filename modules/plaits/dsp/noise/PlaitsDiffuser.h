// A smearing network of all-pass filters and a slowly modulated feedback loop
// over 8192 cells of 12-bit fixed-point delay memory (16 KB of the shared
// working memory). Turns the particles' clicks into a wash.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent::plaits {

class PlaitsBufferAllocator;

class PlaitsDiffuser {
 public:
  static constexpr size_t kCells = 8192;

  void Init(PlaitsBufferAllocator* allocator);
  // Silences the delay memory (other models overwrite it).
  void Clear();
  // amount: wet/dry blend 0..1; reverberation: loop feedback.
  void Process(float* in_out, size_t size, float amount, float reverberation);

 private:
  float Read(int32_t address) const;
  float ReadInterpolated(int32_t address, float delay) const;
  void Write(int32_t address, float value);

  int32_t write_position_ = 0;
  int16_t* cells_ = nullptr;
  // Slow cosine (a two-term recurrence stepped every 32 samples) that sways
  // the modulated delays.
  float lfo_previous_ = 0.49999997f;
  float lfo_current_ = 0.5f;
  float lfo_coefficient_ = 1.9999976f;
  float lp_ = 0.0f;
};

}  // namespace fent::plaits
