// The four-drum kit on one rack voice: bass drum, snare, metallic hat and FM
// drum, each a sub-track with its own knobs, sequencer lane and trigger. The
// module has no main knobs; the host hands it the voice's sub-track knob
// block, triggers sub-tracks for lane steps and kit notes, and renders it 24
// frames at a time. The drums run in 16-bit fixed point at 48 kHz; the mix
// applies level, velocity and pan per drum and keeps their sum under full
// scale.
//
// Threads: every operation but the constant ones runs on the thread that
// renders the voice, one call at a time. SetSubtrackValues keeps a pointer
// to the host's knob block, which the host refreshes before each Render and
// trigger; DisplayText and the tables are constant.
#pragma once

#include <cstdint>
#include <string>

#include "core/module/Engine.h"
#include "modules/peaks/PeaksBassDrum.h"
#include "modules/peaks/PeaksFmDrum.h"
#include "modules/peaks/PeaksMetalHat.h"
#include "modules/peaks/PeaksSnareDrum.h"

namespace fent {

constexpr int kPeaksDrumCount = 4;

enum PeaksDrum { kPeaksKick = 0, kPeaksSnare, kPeaksHat, kPeaksFm };

// Output trims of the mix, on top of LEVEL x velocity x 0.7 / 32768. Over a
// struck drum's first 300 ms the kit sat 8 dB under the other modules and
// the hat 13 dB under the kit: the whole kit comes up 2.5 dB and the hat,
// whose own envelope is gone in about 30 ms, 5 dB more. The kick was never
// quiet (alone it sits above the other modules' middle) and its long body
// is what a mix with the kit in it drives into the master's soft clip: it
// gives the kit's 2.5 dB back and 0.5 dB more. Drums struck together are
// held under full scale by the kit's ceiling (PeaksKitCeiling.h).
constexpr float kPeaksKitTrim = 1.334f;
constexpr float kPeaksHatTrim = 1.778f;
constexpr float kPeaksKickTrim = 0.708f;  // -3 dB

// Drum class of a MIDI note: 1 kick, 2 snare, 4 hat, 8 other.
int DrumClassOfNote(int note);

class PeaksEngine : public Engine {
 public:
  const char* Name() override;
  const char* Subtitle() override;
  const char* Description() override;
  EngineIdentity Identity() override;
  const char* Help() override;
  int ParamCount() override { return 0; }
  const ParamDesc* Params() override { return nullptr; }
  int ReservedInt() override { return 4; }
  void Init() override;
  void NoteOn(int, float) override {}
  void NoteOff() override {}
  // Any frame count: longer renders run in pieces of 24 frames.
  void Render(const float* params, float* left, float* right, int frames, float pitch) override;
  int SubtrackCount() override { return kPeaksDrumCount; }
  const char* SubtrackName(int i) override;
  const char* SubtrackShortName(int i) override;
  int SubtrackParamCount(int i) override;
  const ParamDesc* SubtrackParams(int i) override;
  int SubtrackForNote(int note) override;
  void SetSubtrackValues(const float* values) override { subtrack_values_ = values; }
  void TriggerSubtrack(int sub, float velocity) override;
  std::string DisplayText(const float*) override { return "DRUM KIT"; }

  float hat_envelope() const { return hat_envelope_; }
  const PeaksBassDrum& bass_drum() const { return bass_drum_; }
  const PeaksSnareDrum& snare_drum() const { return snare_drum_; }
  const PeaksFmDrum& fm_drum() const { return fm_drum_; }

 private:
  void MapKnobs(const float* v);
  void RenderBlock(float* left, float* right, int frames);

  PeaksBassDrum bass_drum_;
  PeaksSnareDrum snare_drum_;
  PeaksMetalHat metal_hat_;
  PeaksFmDrum fm_drum_;
  int32_t trigger_countdown_[kPeaksDrumCount] = {};
  uint8_t last_gate_flags_[kPeaksDrumCount] = {};
  float velocity_[kPeaksDrumCount] = {};
  float hat_envelope_ = 0.0f;
  const float* subtrack_values_ = nullptr;
  // The knob block with bad values replaced by defaults, read per call.
  float knobs_[kPeaksDrumCount][kMaxSubtrackParams] = {};
  // The raw knob block last mapped, to skip mapping it again unchanged.
  float mapped_values_[kPeaksDrumCount][kMaxSubtrackParams] = {};
  bool knobs_mapped_ = false;
};

Engine* CreatePeaksEngine();

}  // namespace fent
