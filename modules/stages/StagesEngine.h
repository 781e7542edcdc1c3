// The six-partial harmonic oscillator on a rack voice: a fundamental and
// five partials, each with a ratio that glides between fixed plateaus, a
// smoothed level and a waveform, summed into one mono signal for both sides.
// An optional pluck makes notes start bright, the high partials fading
// faster than the low ones. The voice's amplitude envelope shapes notes.
//
// Threads: Init, NoteOn, NoteOff and Render run on the thread that renders
// the voice, one call at a time; DisplayText and the table operations read
// only constant data and the knob values passed in, on the interface thread.
#pragma once

#include <string>

#include "core/module/Engine.h"
#include "modules/stages/StagesPartialOsc.h"

namespace fent {

constexpr int kStagesParamCount = 14;
constexpr int kStagesPartialCount = 6;

enum StagesParam {
  kStagesRatio2 = 0,  // ratios of partials 2..6 at 0..4
  kStagesLevel2 = 5,  // levels of partials 2..6 at 5..9
  kStagesFundamentalWave = 10,
  kStagesPartialWave = 11,
  kStagesTune = 12,
  kStagesPluck = 13,
};

// "SINE", "TRIANGLE", "SQUARE", "SAW", "PULSE 75", "PULSE 90".
extern const char* const kStagesWaveNames[6];
// The ratio plateaus the ratio knobs glide between (the last two equal).
extern const float kStagesPartialRatios[11];

// Frequency ratio of a partial ratio knob value.
float StagesPartialRatio(float knob);
// Waveform slot of a wave knob value (held to 0..5).
int StagesWaveSlot(float knob);

class StagesEngine : public Engine {
 public:
  const char* Name() override;
  const char* Subtitle() override;
  const char* Description() override;
  EngineIdentity Identity() override;
  const char* Help() override;
  int ParamCount() override;
  const ParamDesc* Params() override;
  int ReservedInt() override { return 5; }
  void Init() override;
  void NoteOn(int note, float velocity) override;
  void NoteOff() override;
  // Any frame count: longer renders run in pieces of 24 frames.
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  bool UsesAmpEnvelope() override { return true; }
  std::string DisplayText(const float* params) override;

  float pluck(int partial) const { return pluck_[partial]; }
  float level(int partial) const { return level_[partial]; }

 private:
  void RenderBlock(const float* k, float* left, float* right, int frames, float pitch);

  StagesPartialOsc partials_[kStagesPartialCount] = {};
  float level_[kStagesPartialCount] = {};
  float amplitude_[kStagesPartialCount] = {};
  float pluck_[kStagesPartialCount] = {};
  // Per-block pluck decays for the pluck time and block length they were
  // computed for (frames 0: none yet).
  float decay_[kStagesPartialCount] = {};
  float decay_time_ = 0.0f;
  int decay_frames_ = 0;
};

Engine* CreateStagesEngine();

}  // namespace fent
