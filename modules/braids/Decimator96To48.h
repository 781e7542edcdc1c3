// 2:1 decimating low-pass filter from 96 kHz to 48 kHz: 16 Kaiser-windowed
// sinc taps with unit gain at DC. Every input is stored twice, 16 entries
// apart, so the last 16 inputs (newest first) always lie in one straight run
// and each output is a single 16-term dot product.
#pragma once

#include <cstdint>

namespace fent {

struct Decimator96To48 {
  // Designs the taps and clears the histories.
  void Init();
  // Dot product of the taps with the last 16 inputs of one channel.
  float Output(const float* history) const {
    float sum = 0.0f;
    for (int k = 0; k < 16; ++k) sum += coefficients[k] * history[history_index + k];
    return sum;
  }
  // One mono block: for each of frames (1..24) outputs, Output of the
  // history as it stands, then Push of that frame's two inputs (oldest
  // first in in, 2 * frames of them) into both channels. The same numbers
  // as the sample-by-sample calls, but every output's taps are summed in the
  // same order side by side with its neighbours', so the block vectorises.
  void DecimateMono(const float* in, float* out, int frames);
  void Push(float left, float right) {
    history_index = history_index == 0 ? 15 : history_index - 1;
    history_left[history_index] = history_left[history_index + 16] = left;
    history_right[history_index] = history_right[history_index + 16] = right;
  }

  float coefficients[16];
  float history_left[32];
  float history_right[32];
  int32_t history_index;
  int32_t phase;
};

}  // namespace fent
