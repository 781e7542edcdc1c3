// The elements modal synthesizer on a rack voice: a virtual object that is
// bowed, blown and struck, with a built-in space reverb. The synthesizer runs
// at 32 kHz in blocks of 16 samples; the module pulls blocks as it needs
// them and interpolates them 3:2 to the rack's 48 kHz. A note opens the
// exciters' gate with its velocity as strength; note-off closes it. A
// ceiling that only knob corners reach keeps the output within twice full
// scale.
//
// Threads: Init, NoteOn, NoteOff and Render run on the thread that renders
// the voice, one call at a time; the text and table operations return
// constant data and may run on the interface thread meanwhile. Init also
// builds the exciters' sample sounds the first time any instance starts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/dsp/Float4.h"
#include "core/dsp/Resampler32To48.h"
#include "core/module/Engine.h"
#include "modules/elements/ElementsPart.h"
#include "modules/elements/ElementsPeakGuard.h"

namespace fent {

constexpr int kElementsParamCount = 16;

enum ElementsParam {
  kElementsModel = 0,
  kElementsContour,
  kElementsBow,
  kElementsBlow,
  kElementsStrike,
  kElementsBowTimbre,
  kElementsFlow,
  kElementsBlowTimbre,
  kElementsMallet,
  kElementsStrikeTimbre,
  kElementsGeometry,
  kElementsBrightness,
  kElementsDamping,
  kElementsPosition,
  kElementsSpace,
  kElementsTune,
};

extern const char* const kElementsModelNames[4];
const ParamDesc* ElementsParams();
// Model of a RESONATOR knob value: 0..2 the resonator models, 3 OMINOUS.
int ElementsModelIndex(float knob);

class ElementsEngine : public Engine {
 public:
  ElementsEngine() = default;
  ~ElementsEngine() override = default;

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
  // Any frame count; right may be null (then only left is written).
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  std::string DisplayText(const float* params) override;

  const elements::ElementsPart* part() const { return part_.get(); }
  // 32 kHz samples pulled since Init.
  int64_t samples_pulled() const { return samples_pulled_; }
  // Whether the last Render held the output under its ceiling.
  bool limited() const { return peak_guard_.limited(); }

 private:
  // The 3:2 interpolation runs over pieces of at most this many frames.
  static constexpr int kUpPiece = 192;
  static constexpr int kUpTaps = Resampler32To48::kTaps;
  static constexpr int kUpPhases = Resampler32To48::kPhases;

  void UpsamplePiece(float* left, float* right, int frames);
  // Pulls count 32 kHz (out, aux) pairs into dst, rendering part blocks as
  // they run out.
  void PullSamples(float* dst, int count);
  void RenderPartBlock();

  int16_t reverb_memory_[rings::RingsReverb::kSize] = {};
  std::unique_ptr<elements::ElementsPart> part_;
  // Inputs the line holds: room for several pieces before it must move.
  static constexpr int kUpLine = kUpTaps + 4 * kUpPiece;
  // The interpolator's coefficients, two output frames side by side: lanes
  // (left, right) of a frame at phase p and of the next one, at p + 2 mod 3.
  Float4 up_coef_[kUpPhases][kUpTaps] = {};
  // The 32 kHz (out, aux) pairs in one straight line, oldest first, the
  // newest at up_newest_ (16 silent ones before the first).
  float up_line_[2 * kUpLine] = {};
  // The same pairs, each written twice (left, right, left, right).
  Float4 up_twice_[kUpLine] = {};
  int up_newest_ = kUpTaps - 1;
  int up_phase_ = 0;
  float block_out_[elements::kBlockSize] = {};
  float block_aux_[elements::kBlockSize] = {};
  int block_position_ = 0;
  int block_size_ = 0;
  float knobs_[kElementsParamCount] = {};
  float pitch_ = 60.0f;
  bool gate_ = false;
  float strength_ = 0.8f;
  int64_t samples_pulled_ = 0;
  elements::ElementsPeakGuard peak_guard_;
};

// A new elements module; call Init before first use.
Engine* CreateElementsEngine();

}  // namespace fent
