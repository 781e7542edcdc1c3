// The plaits macro oscillator on a rack voice: 13 knobs turned into the
// plaits voice's patch, a note strikes its low-pass gate (LPG mode) or the
// model sounds continuously (DRONE mode). One mono signal to both outputs.
//
// Threads: Init, NoteOn, NoteOff and Render run on the thread that renders
// the voice, one call at a time; the text and table operations return
// constant data and may run on the interface thread meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "core/module/Engine.h"
#include "modules/plaits/PlaitsPatch.h"
#include "modules/plaits/PlaitsVoice.h"

namespace fent {

constexpr int kPlaitsParamCount = 13;

// Knob indices.
enum PlaitsParam {
  kPlaitsModel = 0,
  kPlaitsHarmonics,
  kPlaitsTimbre,
  kPlaitsMorph,
  kPlaitsTune,
  kPlaitsFine,
  kPlaitsLpgDecay,
  kPlaitsLpgColour,
  kPlaitsTimbreEnv,
  kPlaitsMorphEnv,
  kPlaitsPitchEnv,
  kPlaitsOutAux,
  kPlaitsTrigger,
};

// Labels of the MODEL knob, in slot order.
extern const char* const kPlaitsModelNames[plaits::kPlaitsModelCount];
// The 13 knob descriptors.
const ParamDesc* PlaitsParams();
// Model slot of a MODEL knob value (held to 0..23; NaN gives 0).
int PlaitsModelSlot(float model_knob);

class PlaitsEngine : public Engine {
 public:
  PlaitsEngine() = default;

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
  // Any frame count: longer renders run in pieces of 24 frames, each
  // counted as one call of the trigger and envelopes.
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  std::string DisplayText(const float* params) override;

  const plaits::PlaitsVoice& voice() const { return voice_; }

 private:
  void RenderBlock(const float* k, float* left, float* right, int frames, float pitch);

  plaits::PlaitsVoice voice_;
  plaits::PlaitsPatch patch_;
  plaits::PlaitsModulations modulations_;
  // Shared working memory of the models; aligned for the float, integer and
  // pointer arrays they keep in it.
  alignas(16) uint8_t shared_buffer_[plaits::kPlaitsSharedBufferSize] = {};
  int32_t trigger_countdown_ = 0;
  float level_ = 1.0f;
};

// A new plaits module with its defaults set; call Init before first use.
Engine* CreatePlaitsEngine();

}  // namespace fent
