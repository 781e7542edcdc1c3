// The four clock ramps the t generator writes for each control-rate sample and
// the x/y generator reads as its clocks: the external clock's ramp, the master
// ramp (T2) and the ramps of the two random gates (T1 and T3). Each ramp
// rises from 0 toward 1 over one of its cycles; a fall marks a new cycle.
#pragma once

namespace fent {

struct MarblesRamps {
  float* external;
  float* master;
  float* slave[2];
};

}  // namespace fent
