// The windowed sample player on a rack voice: plays a 0..5 s window cut from
// a loaded sample, chromatically (C4 plays the sample at its own pitch), as a
// one-shot, reversed, looped or ping-pong, through a sample-rate reducer, a
// bit crusher, a one-pole tone filter and soft window edges.
//
// Threads: Init, NoteOn, NoteOff and Render run on the thread that renders
// the voice, one call at a time. The interface thread installs a sample with
// SetSample while it holds the engine mutex (so no render runs meanwhile),
// and reads sample(), DisplayText and play_position without it: only the
// interface thread ever changes the sample, and play_position is an atomic
// the render stores with release order. The previous sample is freed by
// whoever lets go of it last (the interface thread, outside the render).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/module/Engine.h"
#include "core/module/SampleData.h"

namespace fent {

constexpr int kSamplerParamCount = 9;

// Knob indices.
enum SamplerParam {
  kSamplerPlayMode = 0,
  kSamplerWindowStart,
  kSamplerWindowWidth,
  kSamplerBitDepth,
  kSamplerSampleRate,
  kSamplerTune,
  kSamplerFineTune,
  kSamplerTone,
  kSamplerEdgeFade,
};

enum SamplerPlayMode { kSamplerOneShot = 0, kSamplerReverse, kSamplerLoop, kSamplerPingPong };

// The nine knob descriptors.
const ParamDesc* SamplerParams();

// The played window of a sample, in frames of the sample.
struct SampleWindow {
  double start;
  double end;
};
// The window the knob values cut from the sample (at least 4 frames when the
// sample has them; values are the module's knob block).
SampleWindow SamplerWindow(const SampleData& sample, const float* values);

class SamplerEngine : public Engine {
 public:
  SamplerEngine() = default;

  const char* Name() override;
  const char* Subtitle() override;
  const char* Description() override;
  EngineIdentity Identity() override;
  const char* Help() override;
  int ParamCount() override;
  const ParamDesc* Params() override;
  int ReservedInt() override;
  void Init() override;
  void NoteOn(int note, float velocity) override;
  void NoteOff() override;
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  bool UsesAmpEnvelope() override;
  bool IsSampler() override;
  std::string DisplayText(const float* params) override;

  // Interface thread, engine mutex held: installs a sample (null: silence)
  // and stops playback.
  void SetSample(std::shared_ptr<const SampleData> sample);
  const std::shared_ptr<const SampleData>& sample() const { return sample_; }

  // Play position as a fraction of the whole sample, or -1 while stopped.
  std::atomic<float> play_position{-1.0f};

 private:
  std::shared_ptr<const SampleData> sample_;
  bool trigger_ = false;
  bool playing_ = false;
  double position_ = 0.0;  // frames of the sample from the window start
  int direction_ = 1;      // ping-pong direction
  float held_[2] = {0.0f, 0.0f};
  float rate_phase_ = 1.0f;
  float tone_state_[2] = {0.0f, 0.0f};
  // A note that retriggers a sounding voice: the old read head plays on,
  // fading out over kRetriggerFadeFrames while the new note starts at once.
  double fade_position_ = 0.0;
  int fade_direction_ = 1;
  int fade_left_ = 0;  // frames of the fade still to play; 0: none
};

// 2 ms at 48 kHz: the old sound's fade-out on a retrigger.
constexpr int kRetriggerFadeFrames = 96;

}  // namespace fent
