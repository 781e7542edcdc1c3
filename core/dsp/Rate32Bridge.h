// Runs a 32 kHz core in fixed chunks of 32 frames inside 48 kHz blocks:
// the block is decimated into a FIFO, and the 48 kHz output is interpolated
// from the core's chunks, pulling a new chunk whenever the interpolator has
// used up the last one. With 192-frame blocks that is exactly four chunks a
// block, each of real input. Used by the reverb and granular effects.
#pragma once

#include "core/dsp/Resampler32To48.h"
#include "core/dsp/Resampler48To32.h"

namespace fent {

class Rate32Bridge {
 public:
  static constexpr int kChunk = 32;
  static constexpr int kFifoSize = 512;
  // Longest 48 kHz piece converted in one go (a multiple of 3); longer calls
  // are split so the FIFO never holds more than one piece's 128 frames.
  static constexpr int kMaxPiece = 192;

  // Initialises both converters and clears the FIFO and the chunk.
  void Init();

  // core(in_left, in_right, out_left, out_right) turns 32 input frames into
  // 32 output frames; it may adjust its settings first.
  template <typename Core>
  void Process(const float* in_left, const float* in_right, float* out_left, float* out_right,
               int frames, Core&& core) {
    while (frames > 0) {
      const int piece = frames < kMaxPiece ? frames : kMaxPiece;
      DownToFifo(in_left, in_right, piece);
      for (int f = 0; f < piece; ++f) {
        up_.Read(out_left[f], out_right[f]);
        for (int n = up_.Advance(); n > 0; --n) {
          if (chunk_pos_ >= chunk_len_) {
            float chunk_in_left[kChunk];
            float chunk_in_right[kChunk];
            TakeFromFifo(chunk_in_left, chunk_in_right);
            core(static_cast<const float*>(chunk_in_left),
                 static_cast<const float*>(chunk_in_right), chunk_left_, chunk_right_);
            chunk_len_ = kChunk;
            chunk_pos_ = 0;
          }
          up_.Push(chunk_left_[chunk_pos_], chunk_right_[chunk_pos_]);
          ++chunk_pos_;
        }
      }
      in_left += piece;
      in_right += piece;
      out_left += piece;
      out_right += piece;
      frames -= piece;
    }
  }

  // Frames waiting in the FIFO for the core.
  int FifoAvailable() const { return (fifo_write_ - fifo_read_ + kFifoSize) % kFifoSize; }

 private:
  void DownToFifo(const float* in_left, const float* in_right, int frames);
  // The next 32 FIFO frames, padded with silence if the FIFO runs short.
  void TakeFromFifo(float* left, float* right);

  Resampler48To32 down_;
  Resampler32To48 up_;
  float fifo_left_[kFifoSize];
  float fifo_right_[kFifoSize];
  int fifo_write_ = 0;
  int fifo_read_ = 0;
  float chunk_left_[kChunk];
  float chunk_right_[kChunk];
  int chunk_pos_ = 0;
  int chunk_len_ = 0;
};

}  // namespace fent
