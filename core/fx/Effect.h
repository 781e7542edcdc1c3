// The abstract effect of an effects-rack slot.
//
// Threads: the factory and Init run on the main thread (Init allocates);
// Process runs on the audio thread under the engine mutex; IsFrozen is read by
// the interface without the lock, so an effect that overrides it keeps the
// flag in an atomic.
#pragma once

namespace fent {

class Rate32Effect;

class Effect {
 public:
  // Knob values passed to Process (only the first param_count are meaningful).
  static constexpr int kMaxParams = 12;
  // Longest block Process is called with.
  static constexpr int kMaxFrames = 192;

  virtual ~Effect() = default;
  // Takes the working memory and resets all state; called once, right after
  // the factory. An effect whose memory could not be taken stays silent.
  virtual void Init() = 0;
  // Writes frames samples of wet signal to each output. params holds the
  // slot's 12 knob values 0..1 (any value, NaN included, must be survived);
  // bpm is the block's tempo.
  virtual void Process(const float* params, const float* in_left, const float* in_right,
                       float* out_left, float* out_right, int frames, float bpm) = 0;
  // True while the effect holds its input frozen.
  virtual bool IsFrozen() const { return false; }
  // Effects that run at 32 kHz behind a rate bridge return themselves, so
  // the rack can convert two of them in one pass; null for the others.
  virtual Rate32Effect* AsRate32Effect() { return nullptr; }
};

}  // namespace fent
