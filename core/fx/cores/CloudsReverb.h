// Plate reverb: four input allpass diffusers into a figure-eight loop of two
// branches (two allpasses and a delay each, damped by a one-pole low-pass),
// with a slowly modulated read for shimmer. Runs at 32 kHz on a 16384-sample
// 16-bit ring owned by its user (4096 per unit, so the tank holds about +-8
// and saturates beyond). Serves the reverb effect (fully wet) and the
// granular processor's reverb stage.
//
// The owner sets amount, input_gain, time, diffusion and lp before a block;
// Process runs on the audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fx/cores/CloudsLfo.h"
#include "core/dsp/FloatFrame.h"

namespace fent {

class CloudsReverb {
 public:
  static constexpr int kMemorySize = 16384;

  // Takes the memory (kMemorySize samples) and clears it; write pointer 0,
  // LFOs at their start values, diffusion 0.625, lp 0.7, amount, input gain,
  // time and damping states 0.
  void Init(int16_t* memory);
  // Silences the ring and the damping states; settings are kept.
  void Clear();
  // Processes size interleaved frames in place.
  void Process(FloatFrame* in_out, size_t size);

  // Settings, read at every frame.
  float amount = 0.0f;      // each channel moves from dry toward wet by this
  float input_gain = 0.0f;  // gain of left + right into the tank
  float time = 0.0f;        // loop gain (decay)
  float diffusion = 0.0f;   // allpass coefficient
  float lp = 0.0f;          // damping low-pass coefficient

  int32_t write_ptr = 0;
  int16_t* memory = nullptr;
  CloudsLfo lfo[2] = {};
  float lp_state[2] = {0.0f, 0.0f};

  // Start values of the two LFOs (about 0.45 Hz and 0.275 Hz when stepped
  // every 32 frames at 32 kHz).
  void ResetLfos();
};

}  // namespace fent
