// INHARM STRING: three plucked strings played in turn, so up to three notes
// ring on. HARMONICS goes from a curved-bridge buzz through a plain string to
// stiff, inharmonic strings; TIMBRE sets brightness; MORPH the decay, up to
// endless sustain. Untriggered, the active string is bowed by dust. OUT: the
// strings; AUX: their excitation.
#pragma once

#include "modules/plaits/dsp/physical/PlaitsStringVoice.h"
#include "modules/plaits/engines/Engine.h"

namespace fent::plaits {

class StringEngine : public Engine {
 public:
  static constexpr int kVoiceCount = 3;
  static constexpr int kHistorySize = 16;
  // A retired string keeps the pitch it had this many blocks before the
  // strike, from before the new note's pitch reached it.
  static constexpr int kHistoryDelay = 14;

  void Init(PlaitsBufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const PlaitsEngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  int active_voice() const { return active_voice_; }

 private:
  PlaitsStringVoice voices_[kVoiceCount];
  float f0_[kVoiceCount] = {};
  float* f0_history_ = nullptr;  // kHistorySize
  int32_t history_write_position_ = 0;
  int32_t active_voice_ = 2;
  float* work_ = nullptr;  // kPlaitsBlockSize
};

}  // namespace fent::plaits
