// What a plaits voice renders from (the knob side and the control-voltage
// side) and what it renders into (two 16-bit signals per frame).
#pragma once

#include <cstdint>

namespace fent::plaits {

struct PlaitsPatch {
  float note = 0.0f;  // semitones, MIDI scale
  float harmonics = 0.0f;
  float timbre = 0.0f;
  float morph = 0.0f;
  float frequency_modulation_amount = 0.0f;  // -1..1 (PITCH ENV)
  float timbre_modulation_amount = 0.0f;     // -1..1 (TIMBRE ENV)
  float morph_modulation_amount = 0.0f;      // -1..1 (MORPH ENV)
  int32_t engine = 0;                        // model slot 0..23
  float decay = 0.0f;                        // LPG DECAY
  float lpg_colour = 0.0f;                   // LPG COLOUR
};

struct PlaitsModulations {
  float engine = 0.0f;
  float note = 0.0f;
  float frequency = 0.0f;
  float harmonics = 0.0f;
  float timbre = 0.0f;
  float morph = 0.0f;
  float trigger = 0.0f;
  float level = 0.0f;
  bool frequency_patched = false;
  bool timbre_patched = false;
  bool morph_patched = false;
  bool trigger_patched = false;
  bool level_patched = false;
};

// One output frame; each sample is the signal scaled by -32767, saturated.
struct PlaitsFrame {
  int16_t out;
  int16_t aux;
};

}  // namespace fent::plaits
