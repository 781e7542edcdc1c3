// Knob settings of the granular processor for one block. The owner fills the
// first ten fields before each Process; the derived fields below are written
// by the processor for the current playback mode.
#pragma once

namespace fent {

struct CloudsParameters {
  float position = 0.0f;       // 0..1, where in the buffer playback reads
  float size = 0.0f;           // 0..1, grain / window / loop size
  float pitch = 0.0f;          // semitones
  float density = 0.0f;        // 0..1
  float texture = 0.0f;        // 0..1
  float dry_wet = 0.0f;        // 0..1
  float stereo_spread = 0.0f;  // 0..1
  float feedback = 0.0f;       // 0..1
  float reverb = 0.0f;         // 0..1
  bool freeze = false;

  // Granular mode.
  float grain_overlap = 0.0f;
  float grain_window_shape = 0.0f;
  bool grain_regular = false;

  // Spectral mode.
  float stft_quantization = 0.0f;
  float stft_refresh_rate = 0.0f;
  float stft_phase_randomization = 0.0f;
  float stft_warp = 0.0f;
};

}  // namespace fent
