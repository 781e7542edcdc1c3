// Four linked slope generators at audio rate, writing four channels per
// frame. The ramp mode decides how the phase runs (AD: one shot per rising
// gate; LOOPING: free running, restarted by a rising gate; AR: attack while
// the gate is high, release when it falls); the output mode decides how the
// channels relate (GATES, AMPLITUDE, PHASE, FREQUENCY). SLOPE balances rise
// and fall, SHAPE bends the segments, SMOOTHNESS smooths (below the middle)
// or folds (above it), SHIFT/LEVEL offsets, spreads or picks a ratio set.
//
// Threads: audio thread only. The routine table and the lookup tables are
// constant and shared by every instance.
#pragma once

#include <cstdint>

namespace fent {

enum TidesRampMode { kTidesRampAd = 0, kTidesRampLooping, kTidesRampAr };
enum TidesOutputMode {
  kTidesOutputGates = 0,
  kTidesOutputAmplitude,
  kTidesOutputPhase,
  kTidesOutputFrequency
};

constexpr int kTidesChannels = 4;

class TidesPolySlopeGenerator {
 public:
  struct Parameters;  // one call's per-frame inputs (internal)

  void Reset();
  void ClearFilters();
  // gate_flags: one byte per frame (1 high, 2 rising edge, 4 falling edge);
  // out: size frames x 4 channels, channel after channel within a frame.
  // frequency in cycles per sample; slope, shape, smoothness and shift are
  // raw knob values 0..1.
  void Render(int ramp_mode, int output_mode, const uint8_t* gate_flags, float* out, int size,
              float frequency, float slope, float shape, float smoothness, float shift);

  // What Render works out from its mode and knob arguments alone. A caller
  // that drives many chunks with the same arguments works it out once and
  // renders each chunk from it, with the same result as the call above.
  struct Setup {
    int ramp_mode, output_mode;
    float frequency, slope, shift;  // frequency held to range; shift raw
    float smoothness;               // after high frequencies tamed the folding
    float shape_target, shift_target, fold_target;
  };
  static Setup Prepare(int ramp_mode, int output_mode, float frequency, float slope, float shape,
                       float smoothness, float shift);
  void Render(const Setup& setup, const uint8_t* gate_flags, float* out, int size);

  int ratio_index() const { return ratio_index_; }
  float phase(int channel) const { return phase_[channel]; }

  // Internal state, public to the per-mode routines.
  float frequency_ = 0.0f;
  float slope_ = 0.0f;
  float shift_ = 0.0f;
  float shape_position_ = 0.0f;
  float fold_ = 0.0f;
  int32_t ratio_count_ = 0;
  float ratio_hysteresis_ = 0.0f;
  float ratio_scale_ = 0.0f;
  float ratio_offset_ = 0.0f;
  int32_t ratio_index_ = 0;
  float ratios_[kTidesChannels] = {};
  float phase_[kTidesChannels] = {};
  float increment_[kTidesChannels] = {};
  float corrected_[kTidesChannels] = {};
  float previous_offset_[kTidesChannels] = {};
  float ar_previous_phase_[kTidesChannels] = {};
  float ar_previous_level_[kTidesChannels] = {};
  float ar_start_level_[kTidesChannels] = {};
  float filter_state1_[kTidesChannels] = {};
  float filter_state2_[kTidesChannels] = {};
};

}  // namespace fent
