// Stereo ensemble (chorus): two 2048-sample 16-bit lines, each read at three
// taps around 1024 samples back that a slow and a fast three-phase sine sweep;
// each output mixes taps of both lines. The core of the ensemble effect and
// the ensemble stage of the rings voice module.
//
// The owner sets amount and depth before each Process; audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fent {

class RingsEnsemble {
 public:
  static constexpr int kMemorySize = 4096;  // left line at 0, right at 2048

  // Takes the memory (kMemorySize samples) and clears it; write pointer 0,
  // phases 0, amount and depth 0. Also builds the shared sine table once.
  void Init(int16_t* memory);
  // Processes both channels in place:
  // out = wet * amount + in * (1 - amount / 2).
  void Process(float* left, float* right, size_t size);

  float amount = 0.0f;  // wet amount
  float depth = 0.0f;   // modulation depth in samples (about 0..140)

  int32_t write_ptr = 0;
  int16_t* memory = nullptr;
  float phase[2] = {0.0f, 0.0f};  // slow, fast
};

// sin(2 pi i / 4096) for i = 0..4095, built on first use.
const float* EnsembleSineTable();

}  // namespace fent
