// The rings resonator on a rack voice: twelve models, the first six played by
// the resonator part and the last six by the string-synth part, both at the
// rack's 48 kHz. Every note strums the resonator (note-off is ignored); the
// knobs become the parts' patch, POLYPHONY sets how many notes ring at once
// and ODD/EVEN spreads the two outputs to stereo.
//
// Threads: Init, NoteOn, NoteOff and Render run on the thread that renders
// the voice, one call at a time; the text and table operations return
// constant data and may run on the interface thread meanwhile.
#pragma once

#include <cstdint>
#include <string>

#include "core/module/Engine.h"
#include "modules/rings/RingsPart.h"
#include "modules/rings/RingsStringSynthPart.h"

namespace fent {

constexpr int kRingsParamCount = 8;
constexpr int kRingsModelCount = 12;

enum RingsParam {
  kRingsModel = 0,
  kRingsPolyphony,
  kRingsStructure,
  kRingsBrightness,
  kRingsDamping,
  kRingsPosition,
  kRingsTune,
  kRingsWidth,
};

extern const char* const kRingsModelNames[kRingsModelCount];
const ParamDesc* RingsParams();
// Model of a RESONATOR knob value (0..11; NaN gives 0).
int RingsModelIndex(float knob);
// Notes ringing at once for a POLYPHONY knob value: 1, 2 or 4.
int RingsPolyphony(float knob);

class RingsEngine : public Engine {
 public:
  RingsEngine() = default;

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
  // Any frame count; longer renders run in pieces of 24 frames.
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  std::string DisplayText(const float* params) override;

  const rings::RingsPart& part() const { return part_; }
  const rings::RingsStringSynthPart& string_synth() const { return string_synth_; }
  float level() const { return level_; }
  const int16_t* reverb_memory() const { return reverb_memory_; }

 private:
  void RenderBlock(const float* k, float* left, float* right, int frames, float pitch);

  int16_t reverb_memory_[rings::RingsReverb::kSize] = {};
  rings::RingsPart part_;
  rings::RingsStringSynthPart string_synth_;
  bool strum_pending_ = false;
  int last_polyphony_ = 1;
  float level_ = 1.0f;
};

// A new rings module; call Init before first use.
Engine* CreateRingsEngine();

}  // namespace fent
