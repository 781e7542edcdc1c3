// Band-limited oscillator whose shape moves from triangle (waveshape 0)
// through saw (0.5) to a square of variable pulse width (1), optionally
// hard-synced to a master phase. Frequencies in cycles per sample, held to
// 0.25; the controls ramp across each block from the values kept at the end
// of the previous one.
#pragma once

#include <cstddef>

namespace fent::plaits {

class PlaitsVariableShapeOscillator {
 public:
  void Init();

  // Hard-synced to a master of frequency master_frequency.
  void RenderSynced(float master_frequency, float frequency, float pulse_width, float waveshape,
                    float* out, size_t size);
  // Free running.
  void RenderUnsynced(float frequency, float pulse_width, float waveshape, float* out,
                      size_t size);

  // Phase-distortion forms: the output is a phase for a sine read, the
  // carrier's phase bent by this wave times amount (ramped like the other
  // controls). Free running: the master phase runs on beside the wave and
  // the output is wave x amount + master phase.
  void RenderPhaseOutput(float master_frequency, float frequency, float pulse_width,
                         float waveshape, float amount, float* out, size_t size);
  // Hard-synced: with p the master phase and Q = 4p(1 - p), the output is
  // p + 2|pw - 0.5|(p^4 - p) + wave x amount x Q(2 - Q); the window is 0 at
  // each reset, so the phase stays continuous there.
  void RenderSyncedPhaseOutput(float master_frequency, float frequency, float pulse_width,
                               float waveshape, float amount, float* out, size_t size);

  float master_phase() const { return master_phase_; }
  float slave_phase() const { return slave_phase_; }
  float pulse_width() const { return pulse_width_; }

 private:
  enum class Output { kWave, kPhase };
  // kStill: frequency, pulse width and shape are held for the whole block.
  template <bool kSync, Output kOutput, bool kStill>
  void Render(float master_frequency, float frequency, float pulse_width, float waveshape,
              float amount, float* out, size_t size);

  float master_phase_ = 0.0f;
  float slave_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float previous_pulse_width_ = 0.5f;
  bool high_ = false;

  // Values reached at the end of the previous block.
  float master_frequency_ = 0.0f;
  float frequency_ = 0.01f;
  float pulse_width_ = 0.5f;
  float waveshape_ = 0.0f;
  float amount_ = 0.0f;
};

}  // namespace fent::plaits
