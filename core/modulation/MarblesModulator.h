// The random modulation page (MARBLES): one t generator (random gates) and one
// x/y generator (random values) with their clocks, driven by the project's 18
// MARBLES knob values. One sample per 24-frame control step (2000 Hz), eight
// per block; its clock is its own (CLOCK = FREE) or the sequencer's.
//
// Threads: the audio engine makes and frees it (NewMarblesModulator and
// DeleteMarblesModulator, on the thread that owns the engine); Init runs once
// from AudioEngine::Start before audio runs; Process runs on the audio thread
// only. Process reads the knob values while the interface may write them,
// each one whole (SharedLoad). The MarblesOutputs it writes into the engine's
// array are read by the interface for display as whole floats and bytes.
#pragma once

#include <cstdint>

#include "core/modulation/marbles/MarblesRandomStream.h"
#include "core/modulation/marbles/MarblesTGenerator.h"
#include "core/modulation/marbles/MarblesXYGenerator.h"

namespace fent {

constexpr int kMarblesMaxSteps = 16;

// One control step of the page.
struct MarblesOutputs {
  float values[4];  // X1, X2, X3, Y in volts of the X RANGE (0..2, 0..5 or -5..+5)
  float scaled[4];  // the same as -1..1: x 0.5 for +2V, x 0.2 otherwise, clamped
  uint8_t t1;       // first random gate
  uint8_t t2;       // the master clock: 1 while its ramp is below 0.5
  uint8_t t3;       // second random gate
};

class MarblesModulator {
 public:
  // Seeds the page's random stream and sets up both generators and the X
  // channels' scales. rate: control steps per second (2000).
  void Init(float rate);

  // One block of n control steps (at most 16 are processed). sequencer_clock:
  // the clock is the sequencer's (levels[i] = 1 while its gate is high).
  // Before Init it writes zero outputs and keeps no state.
  void Process(const float* params, bool sequencer_clock, const uint8_t* levels,
               MarblesOutputs* out, int n);

  bool initialised() const { return initialised_; }
  MarblesTGenerator& t_generator() { return t_generator_; }
  MarblesXYGenerator& xy_generator() { return xy_generator_; }

 private:
  MarblesRandomStream random_;
  MarblesTGenerator t_generator_;
  MarblesXYGenerator xy_generator_;
  uint8_t previous_clock_ = 0;
  float master_ramp_[kMarblesMaxSteps] = {};
  float external_ramp_[kMarblesMaxSteps] = {};
  float slave_ramp_[2][kMarblesMaxSteps] = {};
  uint8_t gates_[kMarblesMaxSteps * 2] = {};
  float values_[kMarblesMaxSteps * 4] = {};
  uint8_t t_clock_flags_[kMarblesMaxSteps] = {};
  uint8_t xy_clock_flags_[kMarblesMaxSteps] = {};
  bool initialised_ = false;
};

// A new page in its first state (not yet initialised) into *out.
void NewMarblesModulator(MarblesModulator** out);
// Frees it; null is allowed.
void DeleteMarblesModulator(MarblesModulator* modulator);

}  // namespace fent
