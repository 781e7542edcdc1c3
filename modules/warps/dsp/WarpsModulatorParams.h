// The cross-modulator's parameter record, written by the voice module before
// every block.
#pragma once

#include <cstdint>

namespace fent::warps {

struct WarpsModulatorParams {
  bool shifter_on = false;      // frequency shifter instead of cross-modulation
  float carrier_drive = 0.0f;   // CARRIER LVL: the shifter's feedback
  float modulator_drive = 0.0f; // MODULATR LVL: input drive; the shifter's dry/wet
  float algorithm = 0.0f;       // ALGORITHM 0..1
  float timbre = 0.0f;          // TIMBRE 0..1
  float shift = 0.0f;           // the shifter's shift knob 0..1
  float note = 0.0f;            // carrier note, semitones
  int32_t carrier_wave = 1;     // 1 sine, 2 triangle, 3 saw
};

}  // namespace fent::warps
