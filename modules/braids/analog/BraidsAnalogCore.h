// A band-limited oscillator in 16-bit integer arithmetic at 96 kHz: nine
// waveforms on a 32-bit phase (2^32 per cycle), with hard sync in and out.
// The jumps of the saws and the square are smoothed by a second-order
// polynomial correction spread over the sample of the jump and the next one.
#pragma once

#include <cstdint>

namespace fent {

enum BraidsAnalogWaveform : int32_t {
  kBraidsSaw = 0,
  kBraidsVariableSaw,
  kBraidsCsaw,
  kBraidsSquare,
  kBraidsTriangle,
  kBraidsSine,
  kBraidsTriangleFold,
  kBraidsSineFold,
  kBraidsBuzz,
};

class BraidsAnalogCore {
 public:
  // Start state; the increments start at 1 (a silent, slowly rising phase).
  void Init();
  // Fills size samples of out. sync_in: one byte per sample, 0 = no reset,
  // v >= 1 = reset (v - 1)/128 of a sample before the sample's end.
  // sync_out (may be null) gets the same coding for this core's own wraps.
  void Render(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int size);

  uint32_t phase = 0;
  uint32_t phase_increment = 1;
  uint32_t previous_increment = 1;
  bool high = false;
  int16_t parameter = 0;
  int16_t previous_parameter = 0;
  int16_t aux_parameter = 0;
  int16_t discontinuity_level = -16383;
  int16_t pitch = 7680;
  int32_t next_sample = 0;
  int32_t shape = kBraidsSaw;
  int32_t previous_shape = kBraidsSaw;

 private:
  void Restart();
  void RenderSaw(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int size);
  void RenderVariableSaw(int16_t* out, int size);
  void RenderCsaw(int16_t* out, int size);
  void RenderSquare(const uint8_t* sync_in, int16_t* out, uint8_t* sync_out, int size);
  void RenderTriangle(int16_t* out, int size);
  void RenderSine(int16_t* out, int size);
  void RenderFold(const int16_t* curve, bool sine, int16_t* out, int size);
  void RenderBuzz(int16_t* out, int size);
  uint32_t RampStep(int size) const;
};

}  // namespace fent
