// One of the two alternating windows of the time-stretch player: a triangle-
// windowed stretch of the record buffers read at a pitch ratio.
// Audio thread only.
#pragma once

#include <cstdint>

#include "core/fx/clouds/CloudsRecordBuffer.h"

namespace fent {

struct CloudsStretchWindow {
  int32_t first_sample = 0;
  uint32_t phase = 0;            // 16.16 read offset from first_sample
  uint32_t phase_increment = 0;  // 16.16 pitch ratio
  float envelope_phase_increment = 0.0f;
  bool done = true;
  bool half_done = false;
  bool next_started = false;

  // Adds one frame (frame[0] left, frame[1] right); mono puts the same
  // signal on both channels.
  template <CloudsResolution R>
  void OverlapAdd(const CloudsRecordBuffer* buffers, float* frame, int32_t num_channels) {
    if (done) return;
    const int32_t i = static_cast<int32_t>(phase >> 16);
    const float t = envelope_phase_increment * static_cast<float>(i);
    done = t >= 2.0f;
    half_done = t >= 1.0f;
    const float e = (t < 1.0f ? t : 2.0f - t) * (1.0f / 32768.0f);
    const int32_t index = first_sample + i;
    const uint16_t fraction = static_cast<uint16_t>(phase & 0xFFFF);
    const float left = e * buffers[0].ReadHermite<R>(index, fraction);
    if (num_channels == 1) {
      frame[0] += left;
      frame[1] += left;
    } else {
      frame[0] += left;
      frame[1] += e * buffers[1].ReadHermite<R>(index, fraction);
    }
    phase += phase_increment;
  }

  void OverlapAddMuLaw(const CloudsRecordBuffer* b, float* frame, int32_t n) {
    OverlapAdd<CloudsResolution::kMuLaw>(b, frame, n);
  }
  void OverlapAddInt16(const CloudsRecordBuffer* b, float* frame, int32_t n) {
    OverlapAdd<CloudsResolution::kInt16>(b, frame, n);
  }
};

}  // namespace fent
