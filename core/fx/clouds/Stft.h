// Short-time Fourier transform of one channel with 4x overlap. The per-sample
// half (Process) only moves samples through 16-bit rings and marks a frame
// due every hop; the per-frame half (ProcessPendingFrame) windows,
// transforms, hands the spectrum to the frame transformation, transforms back
// and overlap-adds. Audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fx/clouds/CloudsParameters.h"
#include "core/dsp/RealFft.h"
#include "core/fx/clouds/StftFrameWarp.h"

namespace fent {

class Stft {
 public:
  // ring_memory holds two rings of fft_size + hop_size int16 samples.
  void Init(RealFft* fft, size_t fft_size, size_t hop_size, float* time_buffer, float* spectrum_buffer,
            const float* window, int16_t* ring_memory, StftFrameWarp* modifier);

  void Process(const CloudsParameters* parameters, const float* in, float* out, size_t count, size_t stride);
  void ProcessPendingFrame();

  size_t frames_due() const { return frames_due_; }
  size_t frames_done() const { return frames_done_; }

 private:
  RealFft* fft_ = nullptr;
  size_t fft_size_ = 0;
  size_t log2_size_ = 0;
  size_t hop_size_ = 0;
  size_t ring_size_ = 0;
  float* time_buffer_ = nullptr;
  float* spectrum_buffer_ = nullptr;
  const float* window_ = nullptr;
  size_t window_stride_ = 1;
  int16_t* analysis_ring_ = nullptr;
  int16_t* synthesis_ring_ = nullptr;
  size_t write_position_ = 0;
  size_t frame_position_ = 0;
  size_t hop_counter_ = 0;
  size_t frames_due_ = 0;
  size_t frames_done_ = 0;
  const CloudsParameters* parameters_ = nullptr;
  StftFrameWarp* modifier_ = nullptr;
};

}  // namespace fent
