// A delay-line string: a 2048-sample loop read with four-point interpolation,
// a brightness filter, a per-period damping gain and a low-pass in the loop,
// and a second tap at the pickup position. The dispersive form adds an
// allpass stiffness stage, a noisy wobble of the delay and a curved bridge.
// Notes longer than the loop run the string at a reduced clock and
// interpolate its outputs between ticks.
#pragma once

#include <cstdint>

#include "modules/rings/RingsDsp.h"

namespace fent::rings {

// What differs between the rack-rate string and the one the 32 kHz voice
// plays: how long the string rings per period and its own defaults.
struct RingsStringRate {
  float lifetime;        // samples of the reference decay
  float dc_coefficient;  // of the bridge's DC blocker
  float frequency;       // after Init, cycles per sample
  float dispersion;      // after Init
  float delay;           // after Init, samples
  // Least share of the DC-blocked signal in the dispersive loop (the curved
  // bridge asks for more). The 32 kHz strings block it fully: a note that
  // changes pitch while it is struck leaves the loop holding an offset,
  // which would otherwise sit in the output for as long as the note rings.
  float loop_dc_block;
};
inline constexpr RingsStringRate kStringRate48k{3360.0f, 0.9995833f, 220.0f / 48000.0f, 0.25f,
                                                48000.0f / 220.0f, 0.0f};
inline constexpr RingsStringRate kStringRate32k{2240.0f, 0.999375f, 220.0f / 32000.0f, 0.0f,
                                                32000.0f / 220.0f, 1.0f};

class RingsString {
 public:
  static constexpr int kLineSize = 2048;
  static constexpr int kAllpassSize = 1024;

  void Init(bool dispersive, const RingsStringRate& rate = kStringRate48k);
  // Adds size samples into out (the loop) and aux (the pickup tap).
  void Process(const float* input, float* out, float* aux, int size);
  // Plays count strings on one input, adding each into out and aux in turn,
  // exactly as count Process calls in a row would. Strings at the full clock
  // without dispersion run up to four side by side.
  static void ProcessGroup(RingsString* const* strings, int count, const float* input, float* out,
                           float* aux, int size);

  float frequency = 220.0f / 48000.0f;
  float dispersion = 0.25f;
  float brightness = 0.5f;
  float damping = 0.3f;
  float position = 0.8f;

  // Read-outs for tests.
  float delay() const { return delay_; }
  float clock() const { return clock_; }
  float damping_gain() const { return damping_gain_target_; }

 private:
  // The pitch as played: cycles per sample, the delay that plays it and the
  // clock (1: a step every sample; below 1 for notes longer than the loop).
  struct Clocking {
    float f, delay, clock;
  };
  static Clocking PitchClock(float frequency);
  // The per-block targets and the steps that ramp towards them.
  struct BlockRamp {
    float clock;
    float gain_step, beta_step, pickup_step, comp_step, delay_step, disp_step;
    RingsSvf loop;
    float fc, noise_scale;
    float stiff_base, stiff_slope, stiff_whole;
  };
  // What the pitch, damping and brightness ask of the string.
  struct Targets {
    float delay, clock, damping_gain, beta, compensation;
    float loop_g, loop_r, loop_h;
    float fc, noise_scale;
    // The stiffness all-pass's delay at the fundamental when its line is
    // stiff_whole samples long, and its change per sample of line: the
    // loop's main line is shortened by this, not by the line's length.
    float stiff_base, stiff_slope, stiff_whole;
  };
  Targets ComputeTargets() const;
  // Sets the block's clock and ramps; false when there is nothing to play
  // (size <= 0: the ramps jump to their targets).
  bool PrepareBlock(int size, BlockRamp& ramp);
  static void RunFourSideBySide(RingsString* const* strings, int count, const float* input, float* out,
                                float* aux, int size);
  template <bool kDispersive>
  void Run(const float* input, float* out, float* aux, int size);
  inline float ReadLine(float m) const;

  RingsStringRate rate_ = kStringRate48k;
  bool dispersive_ = false;
  float delay_ = 0.0f;
  float pickup_ = 0.0f;
  float compensation_ = 0.0f;
  float dispersion_state_ = 0.0f;
  float noise_ = 0.0f;
  float clock_phase_ = 0.0f;
  float clock_ = 1.0f;
  float out_current_ = 0.0f, out_previous_ = 0.0f;
  float aux_current_ = 0.0f, aux_previous_ = 0.0f;
  float bridge_ = 0.0f;
  float y1_ = 0.0f, y2_ = 0.0f;
  float brightness_ramp_ = 0.0f;
  float damping_gain_ramp_ = 0.0f;
  float damping_gain_target_ = 0.0f;
  float dc_x_ = 0.0f, dc_y_ = 0.0f;
  RingsSvf loop_filter_;
  Targets targets_{};
  uint32_t targets_key_[4] = {};
  bool targets_valid_ = false;
  int32_t write_ = 0;
  int32_t allpass_write_ = 0;
  float line_[kLineSize];
  float allpass_[kAllpassSize];
};

}  // namespace fent::rings
