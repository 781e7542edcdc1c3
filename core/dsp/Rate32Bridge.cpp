#include "core/dsp/Rate32Bridge.h"

namespace fent {

void Rate32Bridge::Init() {
  down_.Init();
  up_.Init();
  for (int i = 0; i < kFifoSize; ++i) fifo_left_[i] = fifo_right_[i] = 0.0f;
  for (int i = 0; i < kChunk; ++i) chunk_left_[i] = chunk_right_[i] = 0.0f;
  fifo_write_ = 0;
  fifo_read_ = 0;
  chunk_pos_ = 0;
  chunk_len_ = 0;
}

void Rate32Bridge::DownToFifo(const float* in_left, const float* in_right, int frames) {
  float left[2 * kMaxPiece / 3];
  float right[2 * kMaxPiece / 3];
  const int n = down_.Process(in_left, in_right, frames, left, right);
  for (int k = 0; k < n; ++k) {
    fifo_left_[fifo_write_] = left[k];
    fifo_right_[fifo_write_] = right[k];
    fifo_write_ = (fifo_write_ + 1) % kFifoSize;
  }
}

void Rate32Bridge::TakeFromFifo(float* left, float* right) {
  const int available = FifoAvailable();
  const int take = available < kChunk ? available : kChunk;
  for (int k = 0; k < take; ++k) {
    left[k] = fifo_left_[fifo_read_];
    right[k] = fifo_right_[fifo_read_];
    fifo_read_ = (fifo_read_ + 1) % kFifoSize;
  }
  for (int k = take; k < kChunk; ++k) left[k] = right[k] = 0.0f;
}

}  // namespace fent
