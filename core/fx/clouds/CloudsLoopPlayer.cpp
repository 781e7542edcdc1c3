/*
 * Reads the record buffers as a delay line or a looper, using 20.12 fixed-point positions measured
 * back from the write head. RingIndex turns a position into a ring slot and ReadFrame into a
 * Hermite-interpolated stereo frame. While not frozen, Play glides a delay toward POSITION. While
 * frozen, it loops a segment whose start, length and crossfade are latched only at each restart,
 * fading in over the tail of the previous loop.
 */
#include "core/fx/clouds/CloudsLoopPlayer.h"

#include "core/dsp/SemitoneRatio.h"

namespace fent {
namespace {

// Index into the ring from a 20.12 position; reduced modulo size so reads
// past the frozen write head land on the oldest entries.
inline int32_t RingIndex(int64_t position, int32_t size) {
  int64_t index = position >> 12;
  index %= size;
  if (index < 0) index += size;
  return static_cast<int32_t>(index);
}

template <CloudsResolution R>
inline void ReadFrame(const CloudsRecordBuffer* buffers, int32_t num_channels, int64_t position, float* lr) {
  const int32_t index = RingIndex(position, buffers[0].size());
  // The 12 fractional bits, shifted up by 4, become the 16-bit fraction: 0x800 (half a sample)
  // becomes 0x8000.
  const uint16_t fraction = static_cast<uint16_t>((position & 0xFFF) << 4);
  lr[0] = buffers[0].ReadHermite<R>(index, fraction) * (1.0f / 32768.0f);
  lr[1] = num_channels == 1 ? lr[0] : buffers[1].ReadHermite<R>(index, fraction) * (1.0f / 32768.0f);
}

}  // namespace

void CloudsLoopPlayer::Init(int32_t num_channels) {
  num_channels_ = num_channels;
  loop_phase_ = 0.0f;
  delay_ = 0.0f;
  loop_start_ = 0.0f;
  loop_duration_ = 0.0f;
  fade_start_ = 0.0f;
  crossfade_length_ = 1.0f;
}

template <CloudsResolution R>
void CloudsLoopPlayer::Play(const CloudsRecordBuffer* buffers, const CloudsParameters& p, float* out,
                            int32_t count) {
  const int32_t b = buffers[0].size();
  const int32_t head = buffers[0].write_head();
  // Keeps 64 frames between the farthest read and the write head.
  const float max_delay = static_cast<float>(b - 64);
  float frame[2];

  if (!p.freeze) {
    float delay = delay_;
    const float target = p.position * max_delay;
    for (int32_t j = 0; j < count; ++j) {
      // A coefficient of 0.00005 per frame makes POSITION changes glide over tens of thousands of
      // frames.
      delay += 0.00005f * (target - delay);
      // Adding b keeps the integer part ahead of the subtracted delay. The test expects POSITION 0
      // to lag the input by two frames.
      const int64_t position = static_cast<int64_t>(b + head - count - 3 + j) * 4096 -
                               static_cast<int64_t>(delay * 4096.0f);
      ReadFrame<R>(buffers, num_channels_, position, frame);
      out[2 * j] = frame[0];
      out[2 * j + 1] = frame[1];
    }
    delay_ = delay;
    return;
  }

  const float s3 = p.size * p.size * p.size;
  // Length grows with the cube of SIZE: 0.5 gives 0.13375 of max_delay.
  const float length = (0.01f + 0.99f * s3) * max_delay;
  float start = 64.0f + 0.9375f * max_delay * p.position;
  // The loop must end before max_delay, so a late start is pulled back.
  if (start + length >= max_delay) start = max_delay - length;
  const float ratio = SemitonesToRatio(p.pitch);
  // Pitching down shortens the crossfade (ratio 0.5 gives 32); pitching up keeps 64.
  const float crossfade = 64.0f * ratio < 64.0f ? 64.0f * ratio : 64.0f;
  const int64_t reference = static_cast<int64_t>(b + head - 4) * 4096;

  for (int32_t j = 0; j < count; ++j) {
    // Phase 0 on the first frozen frame, or passing the duration, restarts the loop. The old start
    // is kept for the fade, and new knob values take effect only here.
    if (loop_phase_ == 0.0f || loop_phase_ >= loop_duration_) {
      fade_start_ = loop_start_;
      loop_start_ = start;
      loop_duration_ = length;
      crossfade_length_ = crossfade;
      loop_phase_ = 0.0f;
    }
    loop_phase_ += ratio;
    float g = loop_phase_ / crossfade_length_;
    g = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
    // Starts loop_start_ + loop_duration_ behind reference and moves forward toward loop_start_.
    const int64_t main_position =
        reference - static_cast<int64_t>((loop_start_ + loop_duration_ - loop_phase_) * 4096.0f);
    ReadFrame<R>(buffers, num_channels_, main_position, frame);
    float left = g * frame[0];
    float right = g * frame[1];
    if (g < 1.0f) {
      // Continues the previous loop past its end, fading out as g rises.
      const int64_t fade_position = reference - static_cast<int64_t>((fade_start_ - loop_phase_) * 4096.0f);
      ReadFrame<R>(buffers, num_channels_, fade_position, frame);
      left += (1.0f - g) * frame[0];
      right += (1.0f - g) * frame[1];
    }
    out[2 * j] = left;
    out[2 * j + 1] = right;
  }
}

template void CloudsLoopPlayer::Play<CloudsResolution::kInt16>(const CloudsRecordBuffer*, const CloudsParameters&,
                                                                float*, int32_t);
template void CloudsLoopPlayer::Play<CloudsResolution::kMuLaw>(const CloudsRecordBuffer*, const CloudsParameters&,
                                                                float*, int32_t);

}  // namespace fent
