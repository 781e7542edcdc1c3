// Spectral playback mode of the granular processor: one STFT per channel
// (4096-point frames every 1024 samples) whose frames are reshaped by
// StftFrameWarp. Its working memory is the processor's two record
// memories. Audio thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/fx/clouds/CloudsParameters.h"
#include "core/dsp/RealFft.h"
#include "core/fx/clouds/StftFrameWarp.h"
#include "core/fx/clouds/Stft.h"

namespace fent {

class CloudsPhaseVocoder {
 public:
  // Computes the transform tables; call once, outside the audio path.
  void InitTables() { fft_.Init(); }

  // Carves the two memory blocks (mono: block 1 may be empty). Returns false,
  // leaving the vocoder unusable, when the pieces do not fit.
  bool Init(void* const blocks[2], const size_t sizes[2], const float* window, size_t fft_size,
            int32_t num_channels);

  void Process(const CloudsParameters& parameters, const float* in, float* out, size_t count);
  void ProcessPendingFrames();

  const Stft& stft(int32_t c) const { return stft_[c]; }
  const StftFrameWarp& warp(int32_t c) const { return warp_[c]; }
  int32_t num_textures() const { return warp_[0].num_textures(); }

 private:
  RealFft fft_;
  Stft stft_[2];
  StftFrameWarp warp_[2];
  int32_t num_channels_ = 0;
  bool ready_ = false;
};

}  // namespace fent
