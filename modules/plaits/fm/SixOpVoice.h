// One voice of the six-operator FM engine: turns a patch into operator
// frequencies, envelopes and levels, and renders the algorithm's operator
// network into the engine's buses. Runs at the plaits rate; envelope rates
// are defined at 44.1 kHz and scaled to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "modules/plaits/fm/Dx7Patch.h"
#include "modules/plaits/fm/FmAlgorithms.h"
#include "modules/plaits/fm/FmOperator.h"
#include "modules/plaits/fm/SixOpEnvelope.h"

namespace fent::plaits {

// A voice's inputs for one render.
struct SixOpVoiceParameters {
  bool sustain = false;  // drone: envelopes evaluated at a position
  bool gate = false;
  float note = 48.0f;
  float velocity = 0.5f;
  float brightness = 0.5f;
  float envelope_control = 0.5f;
  float pitch_mod = 0.0f;  // octaves
  float amp_mod = 0.0f;
};

// Not exact powers of two; fast shapes whose curvature the envelopes and
// level scales were tuned with.
float Pow2Fast1(float x);
float Pow2Fast2(float x);

class SixOpVoice {
 public:
  void Init(const FmAlgorithms* algorithms, float sample_rate);

  // Remembers the patch; it is applied at the next Render.
  void SetPatch(const Dx7Patch* patch) {
    patch_ = patch;
    patch_changed_ = true;
  }
  // Applies a changed patch; true when it did.
  bool ApplyPatch();

  // buses[0] gathers the output (added to), buses[1] and [2] are scratch,
  // buses[3] stands for the feedback "bus" and may alias buses[2].
  void Render(const SixOpVoiceParameters& p, float* const buses[4], size_t size);

  const Dx7Patch* patch() const { return patch_; }
  float ratio(int op) const { return ratio_[op]; }
  float level(int op) const { return level_[op]; }
  const SixOpEnvelope& op_envelope(int op) const { return op_envelope_[op]; }
  const FmOperatorState& op_state(int op) const { return operators_[op]; }

 private:
  const FmAlgorithms* algorithms_ = nullptr;
  float sample_rate_ = 47872.34f;
  float sample_period_ = 1.0f / 47872.34f;
  float a0_ = 55.0f / 47872.34f;
  bool previous_gate_ = false;
  FmOperatorState operators_[kDx7OperatorCount];
  SixOpEnvelope op_envelope_[kDx7OperatorCount];
  SixOpEnvelope pitch_envelope_;
  float velocity_term_ = 10.0f;
  float latched_note_ = 48.0f;
  float ratio_[kDx7OperatorCount] = {};
  float headroom_[kDx7OperatorCount] = {};
  float level_[kDx7OperatorCount] = {};
  float feedback_state_[2] = {};
  const Dx7Patch* patch_ = nullptr;
  bool patch_changed_ = true;
};

}  // namespace fent::plaits
