// Turns a clock (a stream of gate flags, one byte per control-rate sample)
// into a phase ramp running at p/q of the clock's frequency. It learns the
// clock's period from the last 16 pulses with twelve competing predictors, so
// swung or irregular clocks still give a ramp that lands on the next edge,
// and it follows clocks up to audio rate with a smoothed frequency. A clock
// that stops for longer than its reset interval restarts the ramp (and tells
// the caller) at the next rising edge.
//
// Threads: the audio thread only (inside the random modulation page).
#pragma once

#include <cstdint>

namespace fent {

// Gate-flag bits of a clock input sample.
constexpr uint8_t kGateHigh = 1;
constexpr uint8_t kGateRising = 2;
constexpr uint8_t kGateFalling = 4;

class RampExtractor {
 public:
  void Init(float max_frequency);
  void Reset();
  // Ramp at p/q of the clock. `reset` is read (a request: restart the ratio's
  // cycle at the next edge) and set when the clock had stopped.
  void Process(int p, int q, bool learn_pattern, bool& reset, const uint8_t* gate_flags,
               float* ramp, int n);

 private:
  struct Pulse {
    uint32_t on_duration;
    uint32_t total_duration;
    uint32_t bucket;
    float pulse_width;
  };

  float AveragePulseWidth(float tolerance) const;
  float PredictNextPeriod();
  void StartPulse();

  uint64_t current_pulse_ = 0;
  Pulse pulses_[16] = {};
  float next_bucket_ = 48.0f;
  float period_table_[256] = {};
  float predicted_period_[13] = {};
  float prediction_accuracy_[13] = {};
  float average_pulse_width_ = 0.0f;
  float train_phase_ = 0.0f;
  float frequency_ = 0.0f;
  float max_train_phase_ = 0.0f;
  float reset_frequency_ = 0.0f;
  float target_frequency_ = 0.0f;
  float lp_coefficient_ = 0.0f;
  float ratio_ = 0.0f;
  float next_ratio_ = 0.0f;
  float next_max_train_phase_ = 0.0f;
  int32_t reset_counter_ = 0;
  uint32_t reset_interval_ = 0;
  uint8_t audio_rate_ = 0;
  int32_t audio_rate_pulses_ = 0;
  float max_frequency_ = 0.0f;
  float audio_rate_period_ = 0.0f;
  float audio_rate_period_hysteresis_ = 0.0f;
  uint8_t reset_pending_ = 0;
};

}  // namespace fent
