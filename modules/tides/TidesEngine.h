// The four-slope generator on a rack voice, run at audio rate as a rich
// oscillator: the voice's note on and off become per-frame gate flags, the
// generator runs in chunks of at most 8 frames, and one output, a pair or
// the mix of all four is heard. The voice's amplitude envelope shapes notes.
//
// Threads: Init, NoteOn, NoteOff and Render run on the thread that renders
// the voice, one call at a time; DisplayText and the table operations read
// only constant data and the knob values passed in, on the interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/module/Engine.h"
#include "modules/tides/TidesPolySlopeGenerator.h"

namespace fent {

constexpr int kTidesParamCount = 9;

enum TidesParam {
  kTidesRampMode = 0,
  kTidesOutputMode,
  kTidesSlope,
  kTidesShape,
  kTidesSmoothness,
  kTidesShift,
  kTidesTune,
  kTidesFine,
  kTidesOutputs,
};

extern const char* const kTidesRampModeNames[3];    // "AD", "LOOPING", "AR"
extern const char* const kTidesOutputModeNames[4];  // "GATES" .. "FREQUENCY"

// Mode indices of the list knobs (held to their ranges; NaN gives 0).
int TidesRampMode(float knob);
int TidesOutputMode(float knob);
int TidesOutputsChoice(float knob);

class TidesEngine : public Engine {
 public:
  const char* Name() override;
  const char* Subtitle() override;
  const char* Description() override;
  EngineIdentity Identity() override;
  const char* Help() override;
  int ParamCount() override;
  const ParamDesc* Params() override;
  void Init() override;
  void NoteOn(int note, float velocity) override;
  void NoteOff() override;
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  bool UsesAmpEnvelope() override { return true; }
  std::string DisplayText(const float* params) override;

  const TidesPolySlopeGenerator& generator() const { return generator_; }
  uint8_t last_gate_flags() const { return last_gate_flags_; }

 private:
  TidesPolySlopeGenerator generator_{};
  int32_t last_output_mode_ = -1;
  bool gate_ = false;
  bool retrigger_ = false;
  uint8_t last_gate_flags_ = 0;
  // A retrigger restarts a looping cycle wherever the slopes stand; the
  // slopes as they were run on in this copy, crossfading into the new cycle.
  TidesPolySlopeGenerator fading_{};
  uint8_t fading_flags_ = 0;  // the copy's gate, held as it was
  int32_t fade_left_ = 0;     // frames of the crossfade still to play
  int32_t fade_frames_ = 1;   // its length
};

// The crossfade from the old cycle into the restarted one lasts a cycle of
// the note, at least 2 ms and at most 20 ms (at 48 kHz): a shorter one would
// be steeper than a low note's own slopes.
constexpr int kTidesRetriggerFadeFrames = 96;
constexpr int kTidesRetriggerFadeMaxFrames = 960;
int TidesRetriggerFadeFrames(float frequency);  // cycles per sample
// The crossfade starts once the new cycle is under way: a retrigger is a low
// frame, then the rising edge, and the looping slopes come out a frame late.
constexpr int kTidesRestartFrames = 2;

Engine* CreateTidesEngine();

}  // namespace fent
