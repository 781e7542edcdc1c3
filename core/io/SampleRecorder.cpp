/*
 * Both capture paths end in Append, which copies only the frames that fit after `written` and
 * publishes them by a compare-and-swap on `written`. It then updates the decaying peak and disarms
 * once the buffer is full. Input buffers are cut into fixed chunks so the copy needs no
 * allocation.
 */
#include "core/io/SampleRecorder.h"

#include <algorithm>
#include <cmath>

namespace fent {

void SampleRecorder::Append(const float* left, const float* right, int frames) {
  if (!armed.load(std::memory_order_acquire)) return;
  const int capacity = Capacity();
  int w = written.load(std::memory_order_relaxed);
  const int room = std::max(capacity - w, 0);
  // For example, 1440000 capacity with 1439900 written and 256 frames offered gives m = 100.
  const int m = std::clamp(frames, 0, room);
  float block_peak = 0.0f;
  float* out = m > 0 ? buffer.data() + static_cast<size_t>(w) * 2 : nullptr;
  for (int i = 0; i < m; ++i) {
    const float l = left[i];
    const float r = right[i];
    out[2 * i] = l;
    out[2 * i + 1] = r;
    block_peak = std::max(block_peak, std::max(std::fabs(l), std::fabs(r)));
  }
  // If the interface stored a new `written` since the load, the copied frames stay unpublished and
  // the peak is left alone.
  if (!written.compare_exchange_strong(w, w + m, std::memory_order_release,
                                       std::memory_order_relaxed)) {
    return;  // the interface reset the recorder for a new take meanwhile
  }
  // Each append keeps the larger of its own peak and 0.9 times the last.
  peak.store(std::max(block_peak, peak.load(std::memory_order_relaxed) * 0.9f),
             std::memory_order_relaxed);
  if (w + m >= capacity) armed.store(false, std::memory_order_release);
}

void SampleRecorder::AllocateBuffer() {
  if (buffer.size() != static_cast<size_t>(kCapacityFrames) * 2) {
    buffer.assign(static_cast<size_t>(kCapacityFrames) * 2, 0.0f);
  }
}

void SampleRecorder::CaptureMix(const float* left, const float* right, int frames) {
  Append(left, right, frames);
}

void SampleRecorder::CaptureInput(const float* interleaved, int frames, int channels) {
  if (!armed.load(std::memory_order_acquire) || interleaved == nullptr || channels < 1) return;
  float left[kInputChunkFrames];
  float right[kInputChunkFrames];
  // On a one-channel device the offset is 0, so right repeats the first channel.
  const int second = channels > 1 ? 1 : 0;
  for (int done = 0; done < frames; done += kInputChunkFrames) {
    const int n = std::min(kInputChunkFrames, frames - done);
    const float* in = interleaved + static_cast<size_t>(done) * static_cast<size_t>(channels);
    for (int k = 0; k < n; ++k) {
      left[k] = in[static_cast<size_t>(k) * static_cast<size_t>(channels)];
      right[k] = in[static_cast<size_t>(k) * static_cast<size_t>(channels) + second];
    }
    Append(left, right, n);
  }
}

}  // namespace fent
