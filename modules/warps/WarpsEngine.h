// The cross-modulator on a rack voice. The carrier is the cross-modulator's
// own oscillator at the voice's note; this module makes the modulator: a
// sine, saw or square oscillator at a ratio of the note, white noise, or the
// audio of another voice (VOICE 1..VOICE 8), one block late. FREQ SHIFTER
// turns the whole thing into a frequency shifter of that modulator. One mono
// signal to both outputs; the voice's amplitude envelope shapes it.
//
// Threads: Init, Render, WantsVoiceInput and SetVoiceInput run on the thread
// that renders the voice, one call at a time (SetVoiceInput before the
// block's Render calls); DisplayText and the table operations read only
// their arguments and constant data and may run on the interface thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/module/Engine.h"

namespace fent {

namespace warps {
class WarpsModulator;
struct WarpsStereoFrame;
}

constexpr int kWarpsParamCount = 10;
constexpr int kWarpsVoiceInputFrames = 192;
// Level of the cross-modulation and vocoder result on the voice. At the
// default knobs the diode ring drives its own soft saturator to its flat top
// at full scale (a quarter of the samples, -3 dBFS RMS): this trim keeps
// that shape but puts it 10.5 dB down, beside the other modules, with room
// for the brighter carriers (the triangle peaks near 1.55 before the trim).
constexpr float kWarpsOutputTrim = 0.3f;

enum WarpsParam {
  kWarpsAlgorithm = 0,
  kWarpsTimbre,
  kWarpsCarrier,
  kWarpsCarrierLevel,
  kWarpsModulatorLevel,
  kWarpsModSource,
  kWarpsModRatio,
  kWarpsModDetune,
  kWarpsTune,
  kWarpsFreqShifter,
};

// MOD SOURCE options.
enum WarpsModSourceKind {
  kWarpsSourceSine = 0,
  kWarpsSourceSaw = 1,
  kWarpsSourceSquare = 2,
  kWarpsSourceNoise = 3,
  kWarpsSourceFirstVoice = 4,  // VOICE 1; up to 11, VOICE 8
  kWarpsSourceLast = 11,
};

extern const float kWarpsModRatios[10];
extern const char* const kWarpsAlgorithmNames[8];
const ParamDesc* WarpsParams();
// A modulator value as the cross-modulator's 16-bit input sample: 1.0
// becomes 16383, held to +-32767, truncated toward zero; NaN is silence.
// Inline: it runs once per frame.
inline int16_t WarpsModulatorSample(float v) {
  float y = v * 16383.5f;
  if (!(y > -32767.0f)) y = std::isnan(y) ? 0.0f : -32767.0f;
  if (y > 32767.0f) y = 32767.0f;
  return static_cast<int16_t>(y);
}
// n values as the cross-modulator's input frames: the first channel
// (frequency modulation) 0, the second WarpsModulatorSample of the value.
void WarpsModulatorFrames(const float* values, warps::WarpsStereoFrame* frames, int n);

class WarpsEngine : public Engine {
 public:
  WarpsEngine();
  ~WarpsEngine() override;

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
  // Any frame count: longer renders run 24 frames at a time.
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  bool UsesAmpEnvelope() override;
  std::string DisplayText(const float* params) override;
  bool WantsVoiceInput(const float* params, int* voice) override;
  void SetVoiceInput(const float* left, const float* right, int frames) override;

  const warps::WarpsModulator* modulator() const { return modulator_.get(); }
  int voice_input_pos() const { return voice_input_pos_; }

 private:
  void RenderBlock(const float* params, float* out, int frames, float pitch);

  std::unique_ptr<warps::WarpsModulator> modulator_;
  float mod_phase_ = 0.0f;
  uint32_t noise_state_ = 1;
  float voice_input_[kWarpsVoiceInputFrames] = {};
  int32_t voice_input_pos_ = kWarpsVoiceInputFrames;
};

// A new warps module, not yet initialised; call Init before first use.
Engine* CreateWarpsEngine();

}  // namespace fent
