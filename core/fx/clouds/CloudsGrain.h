// One grain of the granular player: a windowed excerpt of the record buffers
// read at a pitch ratio, panned, overlap-added into the player's block.
// Audio thread only.
#pragma once

#include <cstdint>

#include "core/fx/clouds/CloudsRecordBuffer.h"

namespace fent {

struct CloudsGrain {
  int32_t first_sample = 0;
  uint32_t phase = 0;            // 16.16 read offset from first_sample
  uint32_t phase_increment = 0;  // 16.16 pitch ratio
  int32_t pre_delay = 0;
  float envelope_smoothness = 0.0f;
  float envelope_slope = 0.0f;
  float envelope_phase = 2.0f;   // 0..2; 2 = finished
  float envelope_phase_increment = 0.0f;
  float gain_a = 0.0f;
  float gain_b = 0.0f;
  bool active = false;
  int32_t quality = 1;           // 1 linear reads, 2 Hermite reads

  // Adds this grain to count interleaved stereo frames of out. Hermite
  // members blend the envelope toward a raised cosine; linear members keep the
  // triangle. envelope is scratch for count values.
  template <CloudsResolution R, bool kStereo, bool kHermite>
  void OverlapAdd(const CloudsRecordBuffer* buffers, float* out, float* envelope, int32_t count);

  void OverlapAddMonoHermiteMuLaw(const CloudsRecordBuffer* b, float* out, float* env, int32_t n) {
    OverlapAdd<CloudsResolution::kMuLaw, false, true>(b, out, env, n);
  }
  void OverlapAddStereoHermiteMuLaw(const CloudsRecordBuffer* b, float* out, float* env, int32_t n) {
    OverlapAdd<CloudsResolution::kMuLaw, true, true>(b, out, env, n);
  }
  void OverlapAddMonoHermiteInt16(const CloudsRecordBuffer* b, float* out, float* env, int32_t n) {
    OverlapAdd<CloudsResolution::kInt16, false, true>(b, out, env, n);
  }
  void OverlapAddStereoHermiteInt16(const CloudsRecordBuffer* b, float* out, float* env, int32_t n) {
    OverlapAdd<CloudsResolution::kInt16, true, true>(b, out, env, n);
  }
  void OverlapAddMonoLinearMuLaw(const CloudsRecordBuffer* b, float* out, float* env, int32_t n) {
    OverlapAdd<CloudsResolution::kMuLaw, false, false>(b, out, env, n);
  }
  void OverlapAddStereoLinearMuLaw(const CloudsRecordBuffer* b, float* out, float* env, int32_t n) {
    OverlapAdd<CloudsResolution::kMuLaw, true, false>(b, out, env, n);
  }
  void OverlapAddMonoLinearInt16(const CloudsRecordBuffer* b, float* out, float* env, int32_t n) {
    OverlapAdd<CloudsResolution::kInt16, false, false>(b, out, env, n);
  }
  void OverlapAddStereoLinearInt16(const CloudsRecordBuffer* b, float* out, float* env, int32_t n) {
    OverlapAdd<CloudsResolution::kInt16, true, false>(b, out, env, n);
  }
};

}  // namespace fent
