/*
 * Keeps two int16 rings per channel, each fft_size + hop_size long: input goes into the analysis
 * ring and output comes from the synthesis ring at the same position. Process counts a frame due
 * every hop, and each ProcessPendingFrame call consumes at most one due frame. Both counters only
 * rise, so a caller that falls behind catches up one frame per call. Without a frame modifier, or
 * before Process has supplied parameters, a frame only makes the transform round trip.
 */
#include "core/fx/clouds/Stft.h"

#include <cstring>

namespace fent {
namespace {

// The negated comparison also catches NaN, which maps to -32768.
inline int16_t Clip16(float v) {
  if (!(v > -32768.0f)) return -32768;
  if (v > 32767.0f) return 32767;
  return static_cast<int16_t>(v);
}

// Truncation held well inside int32 (NaN reads as 0) before the sum is held
// to 16 bits.
inline int32_t TruncHeld(float v) {
  if (!(v > -1048576.0f)) return v != v ? 0 : -1048576;
  if (v > 1048576.0f) return 1048576;
  return static_cast<int32_t>(v);
}

inline int16_t Clip16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

void Stft::Init(RealFft* fft, size_t fft_size, size_t hop_size, float* time_buffer, float* spectrum_buffer,
                const float* window, int16_t* ring_memory, StftFrameWarp* modifier) {
  fft_ = fft;
  fft_size_ = fft_size;
  log2_size_ = 0;
  while ((size_t{1} << log2_size_) < fft_size) ++log2_size_;
  hop_size_ = hop_size;
  ring_size_ = fft_size + hop_size;
  time_buffer_ = time_buffer;
  spectrum_buffer_ = spectrum_buffer;
  window_ = window;
  // The window table has 4096 entries, so a 1024-point frame reads every 4th entry and still spans
  // the whole window.
  window_stride_ = 4096 / fft_size;
  analysis_ring_ = ring_memory;
  // The two rings sit back to back in ring_memory, and the memset clears both.
  synthesis_ring_ = ring_memory + ring_size_;
  std::memset(ring_memory, 0, sizeof(int16_t) * 2 * ring_size_);
  write_position_ = 0;
  // Places the first frame so that it ends on the last sample of the first hop. With 4096/1024 the
  // ring is 5120 long and the frame starts at 2048, so it reads 2048..5119 and then 0..1023.
  frame_position_ = (2 * hop_size) % ring_size_;
  hop_counter_ = 0;
  frames_due_ = 0;
  frames_done_ = 0;
  parameters_ = nullptr;
  modifier_ = modifier;
}

void Stft::Process(const CloudsParameters* parameters, const float* in, float* out, size_t count, size_t stride) {
  parameters_ = parameters;
  size_t p = write_position_;
  for (size_t i = 0; i < count; ++i) {
    analysis_ring_[p] = Clip16(in[i * stride] * 32768.0f);
    // Input is scaled by 32768 but output by 1/16384, so a frame that round-trips unchanged comes
    // out at twice its input level.
    out[i * stride] = static_cast<float>(synthesis_ring_[p]) * (1.0f / 16384.0f);
    if (++p == ring_size_) p = 0;
    // hop_counter_ persists across calls, so frames fall due every hop_size samples whatever the
    // block size.
    if (++hop_counter_ == hop_size_) {
      hop_counter_ = 0;
      ++frames_due_;
    }
  }
  write_position_ = p;
}

void Stft::ProcessPendingFrame() {
  // Nothing due means nothing to do; the counters are only ever compared for equality.
  if (frames_due_ == frames_done_) return;
  const size_t n = fft_size_;
  size_t q = frame_position_;
  for (size_t i = 0; i < n; ++i) {
    time_buffer_[i] = window_[i * window_stride_] * static_cast<float>(analysis_ring_[q]);
    if (++q == ring_size_) q = 0;
  }
  if (n == 4096) {
    fft_->Forward4096(time_buffer_, spectrum_buffer_);
  } else {
    fft_->ForwardAnySize(time_buffer_, spectrum_buffer_, log2_size_);
  }
  if (modifier_ && parameters_) {
    modifier_->Process(*parameters_, spectrum_buffer_, time_buffer_);
  } else {
    std::memcpy(time_buffer_, spectrum_buffer_, sizeof(float) * n);
  }
  if (n == 4096) {
    fft_->Inverse4096(time_buffer_, spectrum_buffer_);
  } else {
    fft_->InverseAnySize(time_buffer_, spectrum_buffer_, log2_size_);
  }
  // Integer arithmetic: 4096 and 1024 give 4096*4096/1024/2 = 8192, so the gain is 1/8192.
  const float inverse_gain = 1.0f / static_cast<float>((n * n / hop_size_) / 2);
  q = frame_position_;
  const size_t overlap = n - hop_size_;
  // The first n - hop samples add to what earlier frames left in the ring. The last hop samples
  // start fresh, replacing whatever the ring held there.
  for (size_t i = 0; i < n; ++i) {
    const float s = spectrum_buffer_[i] * window_[i * window_stride_] * inverse_gain;
    int32_t v = TruncHeld(s);
    if (i < overlap) v += synthesis_ring_[q];
    synthesis_ring_[q] = Clip16(v);
    if (++q == ring_size_) q = 0;
  }
  // The next frame starts one hop later, wrapping around the ring.
  frame_position_ += hop_size_;
  if (frame_position_ >= ring_size_) frame_position_ -= ring_size_;
  ++frames_done_;
}

}  // namespace fent
