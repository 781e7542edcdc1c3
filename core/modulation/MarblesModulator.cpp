/*
 * Turns the MARBLES knob values and an optional sequencer clock level into up to 16 control steps
 * of random gates and values. Init seeds the random stream that both generators share and must run
 * before Process does any work. Process loads the knobs, derives clock edge flags that carry
 * across blocks through previous_clock_, then runs the t generator (gates_) and the x/y generator
 * (values_) with the same ramps, and copies both into MarblesOutputs.
 */
#include "core/modulation/MarblesModulator.h"

#include <cstring>

#include "core/module/ParamDesc.h"
#include "core/project/ProjectState.h"
#include "core/project/SharedValue.h"
#include "core/modulation/marbles/MarblesScale.h"

namespace fent {
namespace {

enum MarblesKnob {
  kTModel = 0,
  kTRate = 1,
  kTRange = 2,
  kTBias = 3,
  kTJitter = 4,
  kDejaVu = 6,
  kLoopLength = 7,
  kTDejaVu = 8,
  kXDejaVu = 9,
  kXSpread = 10,
  kXBias = 11,
  kXSteps = 12,
  kXMode = 13,
  kXRange = 14,
  kScale = 15,
  kXClock = 16,
  kYDivider = 17,
};

// Y DIVIDER choices: 1/64 .. 1/1.
constexpr int32_t kYDivisions[12] = {64, 48, 32, 24, 16, 12, 8, 6, 4, 3, 2, 1};

// The seed of the page's random stream: "FEN0", most significant byte first.
constexpr uint32_t kSeed = (uint32_t{'F'} << 24) | (uint32_t{'E'} << 16) | (uint32_t{'N'} << 8) |
                           uint32_t{'0'};

float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }

}  // namespace

void MarblesModulator::Init(float rate) {
  // A fixed seed makes every Init restart the same sequence.
  random_.state = kSeed;
  t_generator_.Init(&random_, rate);
  xy_generator_.Init(&random_, rate);
  const MarblesScale* scales = MarblesScales();
  for (int s = 0; s < kMarblesScaleCount; ++s) {
    for (int k = 0; k < 3; ++k) xy_generator_.channel(k).quantizer(s).Init(scales[s]);
  }
  previous_clock_ = 0;
  initialised_ = true;
}

void MarblesModulator::Process(const float* params, bool sequencer_clock, const uint8_t* levels,
                               MarblesOutputs* out, int n) {
  if (n < 1) return;
  // Caps the step count at the size of the member buffers: with n = 20, only out[0..15] are
  // written.
  const int m = n < kMarblesMaxSteps ? n : kMarblesMaxSteps;
  if (!initialised_) {
    std::memset(out, 0, sizeof(MarblesOutputs) * static_cast<size_t>(m));
    return;
  }

  float p[kMarblesParamCount];
  for (int i = 0; i < kMarblesParamCount; ++i) p[i] = SharedLoad(params[i]);

  // Clock edges, carried across blocks by the previous level.
  uint8_t previous = previous_clock_;
  for (int i = 0; i < m; ++i) {
    uint8_t flag;
    // Bit 0 of the previous flag tells whether the clock was high. Levels 0,1,1,0 give 0,
    // high|rising, high, falling.
    if (sequencer_clock && levels[i] != 0) {
      flag = (previous & 1) ? kGateHigh : (kGateHigh | kGateRising);
    } else {
      flag = (previous & 1) ? kGateFalling : 0;
    }
    t_clock_flags_[i] = flag;
    // The x/y generator gets no edges of its own here.
    xy_clock_flags_[i] = 0;
    previous = flag;
  }
  previous_clock_ = previous;

  MarblesTGenerator& t = t_generator_;
  t.model = OptionIndex(p[kTModel], 7);
  t.range = OptionIndex(p[kTRange], 3);
  // Maps 0..1 to -60..+60; for example, 0.75 gives +30.
  t.rate = 120.0f * ClampUnit(p[kTRate], 0.5f) - 60.0f;
  t.bias = ClampUnit(p[kTBias], 0.5f);
  t.jitter = ClampUnit(p[kTJitter]);
  t.pulse_width_mean = 0.0f;
  t.pulse_width_randomness = 0.0f;
  // Loop length of 1 to 16 steps.
  const int length = OptionIndex(p[kLoopLength], 16) + 1;
  const float deja_vu = ClampUnit(p[kDejaVu]);
  t.sequence().SetLength(length);
  t.sequence().set_deja_vu(OptionIndex(p[kTDejaVu], 2) >= 1 ? deja_vu : 0.0f);

  const MarblesRamps ramps = {external_ramp_, master_ramp_, {slave_ramp_[0], slave_ramp_[1]}};
  bool reset = false;
  t.Process(sequencer_clock, reset, t_clock_flags_, ramps, gates_, m);

  MarblesGroupSettings x = {};
  x.control_mode = OptionIndex(p[kXMode], 3);
  x.voltage_range = OptionIndex(p[kXRange], 3);
  x.register_mode = 0;
  x.register_value = 0.0f;
  x.spread = ClampUnit(p[kXSpread], 0.5f);
  x.bias = ClampUnit(p[kXBias], 0.5f);
  x.steps = ClampUnit(p[kXSteps], 0.5f);
  // One DEJA VU amount, switched on or off separately for t and for x.
  x.deja_vu = OptionIndex(p[kXDejaVu], 2) >= 1 ? deja_vu : 0.0f;
  x.scale_index = OptionIndex(p[kScale], kMarblesScaleCount);
  x.length = length;
  x.ratio.multiply = 1;
  x.ratio.divide = 1;

  // Y copies X but always runs in identical mode, with no deja vu and a length of 1, and it
  // divides its clock. For example, option 8 divides by 4.
  MarblesGroupSettings y = x;
  y.control_mode = kXModeIdentical;
  y.deja_vu = 0.0f;
  y.length = 1;
  y.ratio.multiply = 1;
  y.ratio.divide = kYDivisions[OptionIndex(p[kYDivider], 12)];

  reset = false;
  xy_generator_.Process(OptionIndex(p[kXClock], 4), x, y, reset, xy_clock_flags_, ramps, values_,
                        m);

  // Range 0 (0..2 V) scales by 0.5 and the wider ranges by 0.2, so -5 V maps to -1.
  const float gain = x.voltage_range < 1 ? 0.5f : 0.2f;
  for (int i = 0; i < m; ++i) {
    MarblesOutputs& o = out[i];
    for (int k = 0; k < 4; ++k) {
      o.values[k] = values_[4 * i + k];
      o.scaled[k] = Clamp(o.values[k] * gain, -1.0f, 1.0f);
    }
    o.t1 = gates_[2 * i];
    o.t2 = master_ramp_[i] < 0.5f ? 1 : 0;
    o.t3 = gates_[2 * i + 1];
  }
}

void NewMarblesModulator(MarblesModulator** out) {
  // A null out is ignored.
  if (out != nullptr) *out = new MarblesModulator();
}

void DeleteMarblesModulator(MarblesModulator* modulator) { delete modulator; }

}  // namespace fent
