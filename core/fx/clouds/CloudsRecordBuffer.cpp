/*
 * Writes strided float input into one channel's ring, either as 16-bit samples or as mu-law codes.
 * Each of the first kMirror entries is also copied to just past the end, so readers can run past
 * the last entry. While writing is off, the input only fills the tail. The next written samples
 * then blend from that tail back to the live input as the crossfade counter runs down.
 */
#include "core/fx/clouds/CloudsRecordBuffer.h"

#include <cstring>

namespace fent {
namespace {

// Clamps to the int16 range before converting, because converting an out-of-range float to int16
// is undefined. For example, 2.0 at scale 32768 gives 65536, which is stored as 32767.
inline int16_t ToInt16(float x, float scale) {
  float v = x * scale;
  // Held before the truncating conversion; a NaN records silence.
  if (v != v) return 0;
  if (v < -32768.0f) v = -32768.0f;
  if (v > 32767.0f) v = 32767.0f;
  return static_cast<int16_t>(v);
}

}  // namespace

void CloudsRecordBuffer::Init(CloudsResolution resolution, void* memory, int32_t bytes, int16_t* tail) {
  samples_ = memory;
  tail_ = tail;
  write_head_ = 0;
  crossfade_counter_ = 0;
  if (resolution == CloudsResolution::kInt16) {
    // Each int16 entry takes two bytes, and kMirror entries are kept back for the mirror, so 216
    // bytes give a size of 100.
    size_ = bytes / 2 - kMirror;
    std::memset(memory, 0, static_cast<size_t>(bytes));
  } else {
    size_ = bytes - kMirror;
    // Mu-law uses one byte per entry; 0x7F is the code the tests expect to decode to 0, so the
    // ring starts silent.
    std::memset(memory, 0x7F, static_cast<size_t>(bytes));
  }
}

// The counter is decremented before use. After a full 256-entry freeze, the first written sample
// uses c = 255, with weight 255/256 on tail[1]; the 256th uses c = 0 and passes x unchanged.
inline float CloudsRecordBuffer::Crossfade(float x) {
  if (crossfade_counter_ > 0) {
    const int32_t c = --crossfade_counter_;
    if (c > 0) {
      const float weight = static_cast<float>(c) * (1.0f / 256.0f);
      x += weight * (static_cast<float>(tail_[kTailSize - c]) * (1.0f / 32768.0f) - x);
    }
  }
  return x;
}

void CloudsRecordBuffer::WriteInt16(const float* in, int32_t count, int32_t stride, bool write) {
  if (!write) {
    // The write head stays put, and only the first kTailSize inputs since freezing are kept; later
    // ones are dropped.
    while (crossfade_counter_ < kTailSize && count > 0) {
      tail_[crossfade_counter_++] = ToInt16(*in, 32767.0f);
      in += stride;
      --count;
    }
    return;
  }
  int16_t* s = static_cast<int16_t*>(samples_);
  // With no crossfade pending, a head at or past kMirror needs no mirror copy, and a head below
  // size - count cannot wrap in this block. This path scales by 32767, so -1.0 stores -32767 here
  // but -32768 on the general path.
  if (crossfade_counter_ == 0 && write_head_ >= kMirror && write_head_ < size_ - count) {
    int16_t* dst = s + write_head_;
    for (int32_t k = 0; k < count; ++k) dst[k] = ToInt16(in[k * stride], 32767.0f);
    write_head_ += count;
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    const int16_t v = ToInt16(Crossfade(in[k * stride]), 32768.0f);
    s[write_head_] = v;
    if (write_head_ < kMirror) s[write_head_ + size_] = v;
    if (++write_head_ == size_) write_head_ = 0;
  }
}

void CloudsRecordBuffer::WriteMuLaw(const float* in, int32_t count, int32_t stride, bool write) {
  if (!write) {
    while (crossfade_counter_ < kTailSize && count > 0) {
      tail_[crossfade_counter_++] = ToInt16(*in, 32767.0f);
      in += stride;
      --count;
    }
    return;
  }
  uint8_t* s = static_cast<uint8_t*>(samples_);
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t code = MuLawEncode(ToInt16(Crossfade(in[k * stride]), 32768.0f));
    s[write_head_] = code;
    if (write_head_ < kMirror) s[write_head_ + size_] = code;
    if (++write_head_ == size_) write_head_ = 0;
  }
}

}  // namespace fent
