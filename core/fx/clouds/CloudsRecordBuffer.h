// One channel of the granular processor's recording: a ring of 16-bit samples
// or 8-bit mu-law codes in memory owned by the processor, with 8 mirrored
// entries past the end so that reads of up to four neighbours never wrap
// twice. While writing is off (freeze) the live input is kept in a 256-entry
// tail so that recording resumes with a crossfade instead of a click.
// Audio thread only.
#pragma once

#include <cstdint>

#include "core/fx/clouds/CloudsMuLaw.h"

namespace fent {

enum class CloudsResolution { kInt16, kMuLaw };

class CloudsRecordBuffer {
 public:
  static constexpr int32_t kMirror = 8;
  static constexpr int32_t kTailSize = 256;

  // Lays the ring out over bytes of memory and fills it with silence.
  // Needs at least (kMirror + 1) entries' worth of bytes.
  void Init(CloudsResolution resolution, void* memory, int32_t bytes, int16_t* tail);

  void WriteInt16(const float* in, int32_t count, int32_t stride, bool write);
  void WriteMuLaw(const float* in, int32_t count, int32_t stride, bool write);

  template <CloudsResolution R>
  void Write(const float* in, int32_t count, int32_t stride, bool write) {
    if constexpr (R == CloudsResolution::kInt16) {
      WriteInt16(in, count, stride, write);
    } else {
      WriteMuLaw(in, count, stride, write);
    }
  }

  // Readers return 16-bit units; index in 0 .. 2 * size - 1.
  template <CloudsResolution R>
  float ReadHold(int32_t index, uint16_t fraction) const {
    const int32_t i = Wrap(index);
    return At<R>(i);
  }

  template <CloudsResolution R>
  float ReadLinear(int32_t index, uint16_t fraction) const {
    const int32_t i = Wrap(index);
    const float t = static_cast<float>(fraction) * (1.0f / 65536.0f);
    const float a = At<R>(i);
    const float b = At<R>(i + 1);
    return a + t * (b - a);
  }

  // Four-point third-order read; lies between entries index + 1 and index + 2.
  template <CloudsResolution R>
  float ReadHermite(int32_t index, uint16_t fraction) const {
    const int32_t i = Wrap(index);
    const float t = static_cast<float>(fraction) * (1.0f / 65536.0f);
    const float xm1 = At<R>(i);
    const float x0 = At<R>(i + 1);
    const float x1 = At<R>(i + 2);
    const float x2 = At<R>(i + 3);
    const float c = (x1 - xm1) * 0.5f;
    const float v = x0 - x1;
    const float w = c + v;
    const float a = w + v + (x2 - x0) * 0.5f;
    const float b = w + a;
    return ((a * t - b) * t + c) * t + x0;
  }

  int32_t size() const { return size_; }
  int32_t write_head() const { return write_head_; }
  int32_t crossfade_counter() const { return crossfade_counter_; }
  const int16_t* tail() const { return tail_; }
  // Raw entry k (0 .. size + 7), decoded.
  template <CloudsResolution R>
  float At(int32_t k) const {
    if constexpr (R == CloudsResolution::kInt16) {
      return static_cast<float>(static_cast<const int16_t*>(samples_)[k]);
    } else {
      return static_cast<float>(MuLawDecode(static_cast<const uint8_t*>(samples_)[k]));
    }
  }

  // For tests: place the write head (0 .. size - 1).
  void SetWriteHeadForTest(int32_t head) { write_head_ = head; }

 private:
  int32_t Wrap(int32_t index) const { return index >= size_ ? index - size_ : index; }
  float Crossfade(float x);

  void* samples_ = nullptr;
  int32_t size_ = 0;
  int32_t write_head_ = 0;
  int16_t* tail_ = nullptr;
  int32_t crossfade_counter_ = 0;
};

}  // namespace fent
