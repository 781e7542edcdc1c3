// One braids shape (0..46) with its two controls, TIMBRE and COLOR, turned
// into 16-bit samples at 96 kHz. Shapes 0..12 mix up to three analog cores,
// SAW COMB runs an analog saw through the digital core's comb filter, and
// every other shape is a digital-core shape.
#pragma once

#include <cstdint>

#include "modules/braids/analog/BraidsAnalogCore.h"
#include "modules/braids/digital/BraidsDigitalCore.h"

namespace fent {

constexpr int kBraidsShapeCount = 47;
constexpr int kBraidsBlockSize = 24;

enum BraidsShape : int32_t {
  kShapeCsaw = 0,
  kShapeMorph,
  kShapeSawSquare,
  kShapeFold,
  kShapeSquarePulse,
  kShapeSubSquare,
  kShapeSubSaw,
  kShapeSyncSquare,
  kShapeSyncSaw,
  kShapeTriSawX3,
  kShapeSquareX3,
  kShapeTriX3,
  kShapeSineX3,
  kShapeRing,
  kShapeSawSwarm,
  kShapeSawComb,
};

class BraidsShapeVoice {
 public:
  // Cores and digital core to their start state, strike and init raised.
  void Init();
  // size samples (1..24) of the current shape; sync_in holds one byte per
  // sample (all zeros from the module).
  void Render(const uint8_t* sync_in, int16_t* out, int size);
  // Raised by the module on a note and on a change of shape.
  void Strike() { digital.strike = true; }

  int16_t timbre = 0;
  int16_t colour = 0;
  int16_t previous_colour = 0;
  int16_t pitch = 7680;
  uint8_t sync_buffer[kBraidsBlockSize] = {};
  int16_t aux_buffer[kBraidsBlockSize] = {};
  int32_t filter_state = 0;
  BraidsAnalogCore cores[3];
  BraidsDigitalCore digital;
  int32_t shape = 0;

 private:
  void RenderCsaw(const uint8_t* sync, int16_t* out, int size);
  void RenderMorph(const uint8_t* sync, int16_t* out, int size);
  void RenderSawSquare(const uint8_t* sync, int16_t* out, int size);
  void RenderFold(const uint8_t* sync, int16_t* out, int size);
  void RenderSquarePulse(const uint8_t* sync, int16_t* out, int size);
  void RenderSub(const uint8_t* sync, int16_t* out, int size);
  void RenderSync(const uint8_t* sync, int16_t* out, int size);
  void RenderTriple(const uint8_t* sync, int16_t* out, int size);
  void RenderDigital(const uint8_t* sync, int16_t* out, int size, int32_t digital_shape);
  void SetDigitalPitch();
  // Colour at sample k (1..size) of the block's ramp from previous_colour.
  int32_t RampedColour(int k, int size) const;
};

// Interval (1/128 semitone) of the three-oscillator shapes for a control
// value 0..32767: two octaves down to two octaves up.
int32_t BraidsTripleInterval(int32_t x);

}  // namespace fent
