// An effect whose signal processing runs at 32 kHz in 32-frame chunks behind
// a Rate32Bridge (the granular processor and the reverb). Alone it converts
// its own send; the rack hands two such effects to ProcessPair, which
// converts both sends and both outputs in one four-lane pass with the same
// samples as each would give alone.
//
// Threads: as Effect (Process and ProcessPair on the audio thread only).
#pragma once

#include "core/dsp/Rate32Bridge.h"
#include "core/fx/Effect.h"

namespace fent {

class Rate32Effect : public Effect {
 public:
  void Process(const float* params, const float* in_left, const float* in_right, float* out_left,
               float* out_right, int frames, float bpm) final;
  Rate32Effect* AsRate32Effect() final { return this; }

  // a and b, each with its knob values, on one block: in and out hold a's
  // left and right, then b's. Whole 192-frame blocks share the conversion;
  // anything else (or an effect without its memory) runs each on its own.
  static void ProcessPair(Rate32Effect& a, const float* params_a, Rate32Effect& b,
                          const float* params_b, const float* const in[4], float* const out[4],
                          int frames, float bpm);

 protected:
  // True once Init has taken the effect's memory; an effect without it is silent.
  virtual bool Ready() const = 0;
  // 32 frames at 32 kHz in, 32 out, with the slot's knob values.
  virtual void ProcessChunk(const float* params, const float* in_left, const float* in_right,
                            float* out_left, float* out_right) = 0;

  Rate32Bridge bridge_{};
};

}  // namespace fent
