// Granular playback: up to 64 overlapping grains read from the record
// buffers, started at random moments or at a regular rate, their length set
// by SIZE, their start behind the write head by POSITION, their window shape
// by TEXTURE. Audio thread only; random draws use the thread's generator.
#pragma once

#include <cstdint>

#include "core/fx/clouds/CloudsGrain.h"
#include "core/fx/clouds/CloudsParameters.h"
#include "core/fx/clouds/CloudsRecordBuffer.h"

namespace fent {

class CloudsGrainPlayer {
 public:
  static constexpr int32_t kMaxGrains = 64;
  static constexpr int32_t kMaxBlock = 32;

  // Resets the player; grains in use at most: max_grains (<= 64).
  void Init(int32_t num_channels, int32_t max_grains);

  // Overwrites count (<= 32) interleaved stereo frames of out.
  template <CloudsResolution R>
  void Play(const CloudsRecordBuffer* buffers, const CloudsParameters& parameters, float* out, int32_t count);

  void ScheduleGrain(CloudsGrain& grain, const CloudsParameters& parameters, int32_t pre_delay,
                     int32_t buffer_size, int32_t write_position, int32_t quality);

  int32_t max_grains() const { return max_grains_; }
  float active_grains() const { return active_grains_; }
  float gain() const { return gain_; }
  float average_size() const { return average_size_; }
  float start_phase() const { return start_phase_; }
  const CloudsGrain& grain(int32_t i) const { return grains_[i]; }

 private:
  int32_t max_grains_ = 0;
  int32_t hermite_threshold_ = 0;
  int32_t num_channels_ = 2;
  float active_grains_ = 0.0f;
  float gain_ = 1.0f;
  float average_size_ = 1024.0f;
  float start_phase_ = 0.0f;
  CloudsGrain grains_[kMaxGrains];
  int32_t free_grains_[kMaxGrains] = {};
  float envelope_[kMaxBlock] = {};
};

}  // namespace fent
