// The braids macro oscillator on a rack voice: 47 shapes rendered at 96 kHz
// in 16-bit blocks of 24 samples, then a slow random pitch wander, a
// "signature" waveshaper, bit-depth and sample-rate reduction and a 2:1
// decimating filter down to the rack's 48 kHz. There is no amplitude stage:
// the voice's envelope shapes every note. One mono signal to both outputs.
//
// Threads: Init, NoteOn, NoteOff and Render run on the thread that renders
// the voice, one call at a time; the text and table operations return
// constant data and may run on the interface thread meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "core/module/Engine.h"
#include "modules/braids/BraidsShapeVoice.h"
#include "modules/braids/Decimator96To48.h"

namespace fent {

constexpr int kBraidsParamCount = 9;

enum BraidsParam {
  kBraidsShape = 0,
  kBraidsTimbre,
  kBraidsColour,
  kBraidsTune,
  kBraidsFine,
  kBraidsDrift,
  kBraidsSignature,
  kBraidsBitDepth,
  kBraidsSampleRate,
};

// Labels of the SHAPE knob, in shape order.
extern const char* const kBraidsShapeNames[kBraidsShapeCount];
// Shape index of a SHAPE knob value: held to 0..46, NaN gives 0.
int BraidsShapeIndex(float shape_knob);
// Output trim of a shape (x 4096, 4096 = unity), applied as it leaves the
// shape before the signature, bit-depth and rate stages.
int32_t BraidsShapeTrim(int32_t shape);

class BraidsEngine : public Engine {
 public:
  BraidsEngine() = default;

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

  // The signature waveshaper's transfer curve, built by Init.
  const int32_t* signature_table() const { return signature_table_; }

 private:
  void RenderBlock();

  BraidsShapeVoice shape_voice_;
  int32_t shape_ = 0;
  uint32_t drift_rng_ = 0;
  uint32_t drift_walk_ = 0;
  int32_t drift_target_ = 0;
  int32_t drift_value_ = 0;
  int32_t signature_table_[257] = {};
  Decimator96To48 decimator_ = {};
  // The current 96 kHz block after post-processing (mono: both outputs
  // carry it).
  float block_[kBraidsBlockSize] = {};
  int32_t block_read_ = 0;
  int32_t block_count_ = 0;
  // The knobs of the current Render call, with values that are not numbers
  // replaced by the knob's default.
  float params_[kBraidsParamCount] = {};
  float pitch_ = 60.0f;
  bool strike_pending_ = false;
  float rate_held_ = 0.0f;
  float rate_phase_ = 0.0f;
};

// A new braids module; call Init before first use.
Engine* CreateBraidsEngine();

}  // namespace fent
