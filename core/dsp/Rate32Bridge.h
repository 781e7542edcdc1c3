// Runs a 32 kHz core in fixed chunks of 32 frames inside 48 kHz blocks:
// the block is decimated into a FIFO, and the 48 kHz output is interpolated
// from the core's chunks, pulling a new chunk whenever the interpolator has
// used up the last one. With 192-frame blocks that is exactly four chunks a
// block, each of real input. Used by the reverb and granular effects.
//
// A whole 192-frame block from a bridge at a block boundary (every bridge fed
// only whole blocks is) takes a faster road with the same result bit for
// bit: the block is decimated at once into its 128 frames, the core runs on
// its four chunks, and the 128 outputs are interpolated back. Both converters
// then run four lanes wide, so two bridges can share one pass (ProcessPair):
// the effects rack runs its granular processor and reverb that way.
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
  // The rack's block and what it is at 32 kHz.
  static constexpr int kBlock = kMaxPiece;
  static constexpr int kBlock32 = 2 * kBlock / 3;

  // Initialises both converters and clears the FIFO and the chunk.
  void Init();

  // core(in_left, in_right, out_left, out_right) turns 32 input frames into
  // 32 output frames; it may adjust its settings first.

  template <typename Core>
  void Process(const float* in_left, const float* in_right, float* out_left, float* out_right,
               int frames, Core&& core) {
    while (frames > 0) {
      const int piece = frames < kMaxPiece ? frames : kMaxPiece;
      if (piece == kBlock && AtBlockBoundary()) {
        const float* const in[kLanes] = {in_left, in_right, nullptr, nullptr};
        float* const out[kLanes] = {out_left, out_right, nullptr, nullptr};
        ProcessBlocks(*this, core, nullptr, core, in, out);
        in_left += piece;
        in_right += piece;
        out_left += piece;
        out_right += piece;
        frames -= piece;
        continue;
      }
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

  // One 192-frame block through two bridges, with both bridges' rate
  // conversion done in one four-lane pass; the same output, bit for bit, as
  // a.Process then b.Process. in and out hold a's left and right, then b's.
  // Bridges that are not at a block boundary take their own road.
  template <typename CoreA, typename CoreB>
  static void ProcessPair(Rate32Bridge& a, CoreA&& core_a, Rate32Bridge& b, CoreB&& core_b,
                          const float* const in[4], float* const out[4]) {
    if (a.AtBlockBoundary() && b.AtBlockBoundary()) {
      ProcessBlocks(a, core_a, &b, core_b, in, out);
      return;
    }
    a.Process(in[0], in[1], out[0], out[1], kBlock, core_a);
    b.Process(in[2], in[3], out[2], out[3], kBlock, core_b);
  }

  // True between whole blocks: converters at phase 0, FIFO empty and the
  // last chunk used up, so a block can be converted in one go.
  bool AtBlockBoundary() const {
    return down_.phase() == 0 && up_.phase() == 0 && fifo_read_ == fifo_write_ &&
           chunk_pos_ == chunk_len_;
  }

  // Frames waiting in the FIFO for the core.
  int FifoAvailable() const { return (fifo_write_ - fifo_read_ + kFifoSize) % kFifoSize; }

 private:
  static constexpr int kLanes = 4;
  using Lanes = float[kLanes][kBlock32];

  template <typename CoreA, typename CoreB>
  static void ProcessBlocks(Rate32Bridge& a, CoreA& core_a, Rate32Bridge* b, CoreB& core_b,
                            const float* const in[kLanes], float* const out[kLanes]) {
    Lanes low_in;
    Lanes low_out;
    DownBlock(a, b, in, low_in);
    for (int k = 0; k < kBlock32; k += kChunk) {
      core_a(static_cast<const float*>(low_in[0] + k), static_cast<const float*>(low_in[1] + k),
             low_out[0] + k, low_out[1] + k);
    }
    if (b) {
      for (int k = 0; k < kBlock32; k += kChunk) {
        core_b(static_cast<const float*>(low_in[2] + k), static_cast<const float*>(low_in[3] + k),
               low_out[2] + k, low_out[3] + k);
      }
    } else {
      for (int n = 0; n < kBlock32; ++n) low_out[2][n] = low_out[3][n] = 0.0f;
    }
    UpBlock(a, b, low_out, out);
  }
  // The block's 192 frames of a (lanes 0, 1) and b (lanes 2, 3; silence
  // without b) down to 128 frames each, through each bridge's own converter.
  static void DownBlock(Rate32Bridge& a, Rate32Bridge* b, const float* const in[kLanes],
                        Lanes& low);
  // 128 core frames per lane up to the block's 192 frames, each bridge's
  // interpolator continuing; leaves each bridge's last chunk used up.
  static void UpBlock(Rate32Bridge& a, Rate32Bridge* b, const Lanes& low,
                      float* const out[kLanes]);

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
