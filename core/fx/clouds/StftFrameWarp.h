// What the frequency-domain mode does to each frame of one channel:
// magnitudes are recorded into a small stack of snapshots that POSITION scans, read
// back, warped along the frequency axis, shifted by the pitch, quantized or
// reshaped, and resynthesised with accumulated (optionally randomised)
// phases. With FREEZE on nothing new is recorded. Audio thread only (inside
// the processor's preparation step).
#pragma once

#include <cstdint>

#include "core/fx/clouds/CloudsParameters.h"

namespace fent {

class StftFrameWarp {
 public:
  // memory holds slots * bins floats: slots - 1 magnitude textures, then the
  // phase arrays. Needs slots >= 2.
  void Init(float* memory, int32_t fft_size, int32_t slots);

  // frame_in is used as scratch.
  void Process(const CloudsParameters& parameters, float* frame_in, float* frame_out);

  void RectangularToPolar(float* frame);
  void RecordIntoTextures(const float* magnitudes, float position, float refresh_rate);
  void ReadTextures(float position, float* out) const;
  void WarpMagnitudes(const float* src, float* dst, float warp) const;
  void ShiftMagnitudes(const float* src, float* dst, float ratio) const;
  void ShapeMagnitudes(float* magnitudes, float quantization) const;
  void AccumulatePhases(float* frame, float ratio, float randomization);
  void PolarToRectangular(float* frame) const;

  int32_t num_textures() const { return num_textures_; }
  int32_t num_bins() const { return num_bins_; }
  const float* texture(int32_t t) const { return textures_[t]; }
  // Bin k's phase in 16-bit turns (65536 = one turn), as last analysed and
  // advanced.
  uint16_t phase(int32_t k) const { return phases_[k]; }

 private:
  static constexpr int32_t kMaxSlots = 8;

  int32_t fft_size_ = 0;
  int32_t num_textures_ = 0;
  int32_t num_bins_ = 0;
  float* textures_[kMaxSlots] = {};
  uint16_t* phases_ = nullptr;
  uint16_t* phase_deltas_ = nullptr;
};

}  // namespace fent
