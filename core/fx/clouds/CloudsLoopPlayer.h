// Looping-delay playback: a smoothly gliding delay line while recording runs,
// a looper over the held material while FREEZE is on (POSITION places the
// loop, SIZE sets its length, pitch its read rate, with a short crossfade at
// each restart). Audio thread only.
#pragma once

#include <cstdint>

#include "core/fx/clouds/CloudsParameters.h"
#include "core/fx/clouds/CloudsRecordBuffer.h"

namespace fent {

class CloudsLoopPlayer {
 public:
  void Init(int32_t num_channels);

  // Overwrites count interleaved stereo frames of out.
  template <CloudsResolution R>
  void Play(const CloudsRecordBuffer* buffers, const CloudsParameters& parameters, float* out, int32_t count);

  float delay() const { return delay_; }
  float loop_phase() const { return loop_phase_; }
  float loop_start() const { return loop_start_; }
  float loop_duration() const { return loop_duration_; }
  float crossfade_length() const { return crossfade_length_; }

 private:
  float loop_phase_ = 0.0f;
  float delay_ = 0.0f;
  float loop_start_ = 0.0f;
  float loop_duration_ = 0.0f;
  float fade_start_ = 0.0f;
  float crossfade_length_ = 1.0f;
  int32_t num_channels_ = 2;
};

}  // namespace fent
